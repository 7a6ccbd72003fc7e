// Making a remark from its row, and the line it is shown as.
#include "tools/harness/remarks/remark.h"

namespace quillmark::harness {

Remark remark(RemarkId id, std::initializer_list<std::string_view> values) {
  const RemarkRow& row = id.row();
  std::string text;
  std::string_view message = row.message;
  const std::string_view* value = values.begin();
  for (std::size_t open = message.find('{');
       open != std::string_view::npos && value != values.end(); open = message.find('{')) {
    const std::size_t close = message.find('}', open);
    text.append(message.substr(0, open)).append(*value++);
    message.remove_prefix(close + 1);
  }
  text.append(message);
  return {row.id, row.kind, std::move(text)};
}

Remark remark(const simulation::HostRule& broken) {
  return {broken.id, RemarkKind::breach, std::string(broken.text)};
}

std::vector<RemarkRow> remarkRows() {
  std::vector<RemarkRow> rows(kRemarkRows.begin(), kRemarkRows.end());
  for (const simulation::HostRule& rule : simulation::kHostRules) {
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
      break;
  }
  return "note";
}

std::string remarkLine(const Remark& remark) {
  std::string line(remark.kind == RemarkKind::breach ? "!! " : kindName(remark.kind));
  line.append("[").append(remark.id).append("]");
  line.append(remark.kind == RemarkKind::breach ? " " : ": ").append(remark.text);
  return line;
}

}  // namespace quillmark::harness
