// Making a remark from its row, walking its message, and its line's lead.
#include "tools/harness/remarks/remark.h"

namespace quillmark::harness {

// The id, kind and message are views into the constant table, so the remark stays valid wherever
// it is kept; the values must follow the order of the braces in the message.
Remark remark(RemarkId id, std::initializer_list<RemarkValue> values) {
  const RemarkRow& row = id.row();
  return {row.id, row.kind, row.message, std::vector<RemarkValue>(values)};
}

// A host rule has no row in kRemarkRows, so its id and text are taken straight from the rule, and
// it carries no values.
Remark remark(const simulation::HostRule& broken) {
  return {broken.id, RemarkKind::breach, broken.text, {}};
}

void walkMessage(const Remark& remark, const std::function<void(std::string_view)>& words,
                 const std::function<void(std::string_view, const RemarkValue&)>& value) {
  std::string_view message = remark.message;
  auto next = remark.values.begin();
  // Each pass sends the words before a brace to words and the braced name, with the next value, to
  // value. For example, "code {code} is passed over" with one value gives "code ", then ("code",
  // value), then " is passed over". Once the values run out, any later braces go out as plain
  // words.
  for (std::size_t open = message.find('{');
       open != std::string_view::npos && next != remark.values.end(); open = message.find('{')) {
    const std::size_t close = message.find('}', open);
    if (open > 0) words(message.substr(0, open));
    value(message.substr(open + 1, close - open - 1), *next++);
    message.remove_prefix(close + 1);
  }
  if (!message.empty()) words(message);
}

std::vector<RemarkRow> remarkRows() {
  std::vector<RemarkRow> rows(kRemarkRows.begin(), kRemarkRows.end());
  for (const simulation::HostRule& rule : simulation::kHostRules) {
    // These rows have no row in kRemarkRows, so each is built from the rule's own id and text.
    rows.push_back({rule.id, RemarkKind::breach, rule.text});
  }
  return rows;
}

std::string_view kindName(RemarkKind kind) {
  switch (kind) {
    case RemarkKind::breach:
      return "breach";
    case RemarkKind::warning:
      return "warning";
    case RemarkKind::note:
      // Breaking out lets the return after the switch give "note" for any kind not handled above.
      break;
  }
  return "note";
}

std::string remarkLead(const Remark& remark) {
  // A breach starts with "!! " in place of its kind's name and ends with a blank rather than ": ".
  std::string lead(remark.kind == RemarkKind::breach ? "!! " : kindName(remark.kind));
  lead.append("[").append(remark.id).append("]");
  return lead.append(remark.kind == RemarkKind::breach ? " " : ": ");
}

}  // namespace quillmark::harness
