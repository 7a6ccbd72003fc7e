// The JSON Lines of a run.
#include "tools/harness/json_sink.h"

#include <array>
#include <charconv>

#include "tools/harness/steps/expect_line.h"

namespace quillmark::harness {
namespace {

// Members of one object, written in order.
class Object {
 public:
  // Opens the object with "{" on its first member and puts "," before each later one; value goes
  // in as given, so it must already be JSON (a jsonString, a number, an array or a nested object),
  // and a name given twice is written twice.
  Object& raw(std::string_view name, const std::string& value) {
    out_ += out_.empty() ? "{" : ",";
    out_ += jsonString(name);
    out_ += ':';
    out_ += value;
    return *this;
  }
  Object& text(std::string_view name, std::string_view value) {
    return raw(name, jsonString(value));
  }
  Object& number(std::string_view name, long long value) {
    return raw(name, std::to_string(value));
  }
  Object& boolean(std::string_view name, bool value) { return raw(name, value ? "true" : "false"); }
  // An object with no members comes out as "{}"; done leaves out_ as it is, so it can be called
  // more than once.
  std::string done() const { return (out_.empty() ? "{" : out_) + "}"; }

 private:
  std::string out_;
};

// Joins values that are already JSON with commas; an empty list gives "[]".
std::string array(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i > 0 ? "," : "") + values[i];
  return out + "]";
}

// Always writes all three members, in the order warnings, notes, breaches, each an array of that
// kind's texts in list order, so every key is there even when empty: one note gives
// "warnings":[],"notes":["..."],"breaches":[].
void remarks(Object& object, const std::vector<Remark>& list) {
  constexpr std::array<std::pair<RemarkKind, std::string_view>, 3> kNames{{
      {RemarkKind::warning, "warnings"},
      {RemarkKind::note, "notes"},
      {RemarkKind::breach, "breaches"},
  }};
  for (const auto& [kind, name] : kNames) {
    std::vector<std::string> texts;
    for (const Remark& remark : list) {
      if (remark.kind == kind) texts.push_back(jsonString(remark.text));
    }
    object.raw(name, array(texts));
  }
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      std::array<char, 2> digits{};
      std::to_chars(digits.data(), digits.data() + digits.size(), byte, 16);
      out += byte < 0x10 ? "\\u000" : "\\u00";
      out += digits.data()[0];
      if (byte >= 0x10) out += digits.data()[1];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Bytes from the plug-in or the script, first escaped as display shows them and then quoted as a
// JSON string.
std::string JsonSink::bytes(std::string_view bytes) const {
  std::string shown;
  display_.appendEscaped(shown, bytes, true);
  return jsonString(shown);
}

// One object per line, flushed at once, so a reader of the stream sees each event as it happens
// and nothing written so far is lost if the process ends suddenly.
void JsonSink::write(const std::string& object) {
  out_ << object << "\n";
  out_.flush();
}

void JsonSink::scriptBegins(const EventScript& script, bool) {
  // Forgetting the shown text makes this script's first stateFields write its text in full, not as
  // an addition to the last script's text.
  shownText_.reset();
  write(Object().text("kind", "script").text("path", script.path).done());
  if (script.textNote) {
    Object note;
    note.text("kind", "text note").number("line", static_cast<long long>(script.textNote->line));
    remarks(note, {{RemarkKind::note, script.textNote->text}});
    write(note.done());
  }
}

// The note is added only when the rules are unknown; with no notes, remarks still writes the three
// empty arrays.
void JsonSink::pluginLoaded(std::int32_t linkVersion, bool rulesKnown) {
  Object object;
  object.text("kind", "plug-in loaded").number("linkVersion", linkVersion);
  object.boolean("rulesKnown", rulesKnown);
  std::vector<Remark> notes;
  if (!rulesKnown) {
    notes.push_back({RemarkKind::note,
                     "the plug-in's file name is not Quillmark's, so the harness shows no state "
                     "by the rules and no warnings about commands"});
  }
  remarks(object, notes);
  write(object.done());
}

// Returns the line, trailing newline included, instead of writing it. A null step stands for a
// crash while unloading, which has no line or kind.
std::string JsonSink::crashOutput(const Step* step, const char* callback) const {
  Object object;
  if (step == nullptr) {
    object.text("kind", "crash").text("while", "unloading");
    remarks(object, {{RemarkKind::breach, "the plug-in crashed while it was unloaded"}});
  } else {
    object.number("line", static_cast<long long>(step->line())).text("kind", step->kind());
    object.text("crash", callback);
    remarks(object, {{RemarkKind::breach, std::string("the plug-in crashed in ") + callback}});
  }
  return object.done() + "\n";
}

// Members are written only for the parts of result that are set, in a fixed order; the remarks
// arrays are always written.
void JsonSink::stepEnds(const Step& step, const StepResult& result) {
  Object object;
  object.number("line", static_cast<long long>(step.line())).text("kind", step.kind());
  // An EventLine as an object: its code, its text as escaped bytes, and its parameters as an array
  // of numbers.
  const auto line = [&](const EventLine& seen) {
    std::vector<std::string> parameters;
    for (const std::int32_t value : seen.parameters) parameters.push_back(std::to_string(value));
    return Object()
        .number("code", seen.code)
        .raw("text", bytes(seen.text))
        .raw("parameters", array(parameters))
        .done();
  };
  if (result.callback) object.text("callback", *result.callback);
  if (result.handedText) object.raw("text", bytes(*result.handedText));
  if (result.command) {
    object.raw("command", bytes(*result.command));
    std::vector<std::string> numbers;
    for (const double number : result.numbers) numbers.push_back(jsonString(numberText(number)));
    object.raw("numbers", array(numbers));
  }
  if (result.takesText) object.raw("takesText", bytes(*result.takesText));
  if (result.before) object.raw("before", line(*result.before));
  if (result.returned) object.boolean("returned", *result.returned);
  if (result.after) object.raw("after", line(*result.after));
  // calls is written only for onEventCommand, as [] when there were none; a release call is named
  // releaseHostString, and any other routine setHostString with its byte count.
  if (result.callback == "onEventCommand") {
    std::vector<std::string> calls;
    for (const RoutineCallSeen& call : result.calls) {
      Object seen;
      if (call.routine == simulation::HostRoutine::release) {
        seen.text("routine", "releaseHostString");
      } else {
        seen.text("routine", "setHostString").number("bytes", call.count);
      }
      calls.push_back(seen.done());
    }
    object.raw("calls", array(calls));
  }
  if (result.expected) object.raw("expected", line(*result.expected));
  if (result.met) object.boolean("met", *result.met);
  // The difference is written only when both lines are there and met is known to be false; an
  // absent met counts as met here.
  if (result.expected && result.after && !result.met.value_or(true)) {
    object.text("difference", lineDifference(*result.expected, *result.after, display_));
  }
  if (result.folderPresent) object.boolean("present", *result.folderPresent);
  // A non-null pointer means the step expects something of the record; an empty optional inside it
  // means no record file is expected, and is written as null.
  if (const std::optional<std::string>* record = step.recordExpected()) {
    object.raw("record", *record ? bytes(**record) : "null");
  }
  remarks(object, result.remarks);
  if (result.state) object.text("state", *result.state);
  if (const auto& fields = result.stateFields) {
    std::vector<std::string> values;
    for (const auto& [index, value] : fields->values) {
      std::string pair = "[";
      pair.append(std::to_string(index)).append(",").append(std::to_string(value)).append("]");
      values.push_back(std::move(pair));
    }
    Object state;
    const std::optional<std::string>& text = fields->text;
    // shownText_ holds the last text written in this script. When the new text extends it, only
    // the tail goes out as textAdded ("ab" then "abcd" writes "cd"); when it is unchanged nothing
    // is written; any other change, or a text that appears or disappears, is written in full or as
    // null.
    if (shownText_ && *shownText_ && text && text->size() > (*shownText_)->size() &&
        text->starts_with(**shownText_)) {
      state.raw("textAdded", bytes(std::string_view(*text).substr((*shownText_)->size())));
      shownText_ = text;
    } else if (!shownText_ || *shownText_ != text) {
      state.raw("text", text ? bytes(*text) : "null");
      shownText_ = text;
    }
    state.raw("values", array(values))
        .boolean("armed", fields->armed)
        .boolean("recording", fields->recording)
        .number("index", fields->index);
    object.raw("stateFields", state.done());
  }
  write(object.done());
}

void JsonSink::stepStopped(const Step& step, const std::string& why) {
  Object object;
  object.number("line", static_cast<long long>(step.line())).text("kind", step.kind());
  object.text("stopped", why);
  // An empty list still gives the three empty remark arrays, so the line has the same keys as the
  // others.
  remarks(object, {});
  write(object.done());
}

void JsonSink::scriptEnds(const std::vector<Remark>& list) {
  Object object;
  object.text("kind", "end of script");
  remarks(object, list);
  write(object.done());
}

void JsonSink::recordFile(const std::optional<std::string>& record) {
  write(Object().text("kind", "record file").raw("bytes", record ? bytes(*record) : "null").done());
}

// Only the step's line, as "of", and whether it was met are written; the other arguments go unused
// here.
void JsonSink::recordExpectation(const Step& step, const std::optional<std::string>&, bool met,
                                 const std::optional<std::string>&) {
  write(Object()
            .text("kind", "record checked")
            .number("of", static_cast<long long>(step.line()))
            .boolean("met", met)
            .done());
}

void JsonSink::runEnds(const Tally& tally, int exitStatus) {
  write(Object()
            .text("kind", "end")
            .raw("counts", Object()
                               .number("breaches", tally.breaches)
                               .number("warnings", tally.warnings)
                               .number("unmet", tally.unmetExpectations)
                               .done())
            .number("status", exitStatus)
            .done());
}

}  // namespace quillmark::harness
