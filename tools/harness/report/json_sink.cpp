// The JSON Lines of a run.
#include "tools/harness/report/json_sink.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <variant>

#include "tools/harness/report/wording.h"

namespace quillmark::harness {
namespace {

// Members of one object, written in order.
class Object {
 public:
  // The name is escaped here, but the value must already be JSON (a string, number, array or
  // object) and goes in unchanged. The first member opens the brace and each later one is preceded
  // by a comma.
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
  // An object with no members gives "{}". The members are not cleared, so calling this twice gives
  // the same text.
  std::string done() const { return (out_.empty() ? "{" : out_) + "}"; }

 private:
  std::string out_;
};

// Joins values that are already JSON, so an empty list gives "[]" and a list of "1" and "2" gives
// "[1,2]".
std::string array(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i > 0 ? "," : "") + values[i];
  return out + "]";
}

// The bytes as hex digits, two per byte: "8140".
std::string hexDigits(std::string_view bytes) {
  // The high four bits come first, in lower case, so byte 0xA3 gives "a3" and byte 0x05 gives
  // "05".
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

// Whether a text as shown leaves its bytes unknown to a reader: an escape
// hides them, and so does any character beyond ASCII, since a reader's own
// converter for the code page may map it to other bytes than Windows does
// (936's euro sign is 0x80 in Windows, and absent from many GBK converters).
bool hidesBytes(std::string_view shown, std::string_view bytes) {
  // Plain ASCII with no escape, such as "abc", gives false, and the caller then writes no Hex
  // member.
  return shown.find('\\') != std::string_view::npos ||
         std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Writes the text under the given name and, when its bytes are hidden, the same bytes as hex under
// the name plus "Hex", as "text" and "textHex".
void textMember(Object& object, const TextDisplay& display, std::string_view name,
                std::string_view bytes) {
  std::string shown;
  display.appendEscaped(shown, bytes, true);
  object.text(name, shown);
  if (hidesBytes(shown, bytes)) object.text(std::string(name) + "Hex", hexDigits(bytes));
}

Object remarkObject(const Remark& each, const TextDisplay& display) {
  Object shown;
  shown.text("id", each.id)
      .text("kind", kindName(each.kind))
      .text("message", remarkMessage(each, display));
  // The author's texts in the message, each with its bytes where the
  // message's escapes hide them.
  std::vector<std::string> texts;
  // Literal parts of the message are skipped; only its named values are visited for author texts.
  walkMessage(
      each, [](std::string_view) {},
      [&](std::string_view name, const RemarkValue& value) {
        for (const RemarkValue::Piece& piece : value.pieces()) {
          const auto* text = std::get_if<AuthorText>(&piece);
          if (text == nullptr) continue;
          Object named;
          named.text("value", name);
          // The quoted form includes its surrounding quotes. The first and last characters are cut
          // so that the text matches the unquoted form used everywhere else, while hidesBytes
          // still sees the whole quoted form.
          std::string quoted = display.quoted(*text);
          named.text("text", std::string_view(quoted).substr(1, quoted.size() - 2));
          if (hidesBytes(quoted, text->bytes)) named.text("textHex", hexDigits(text->bytes));
          texts.push_back(named.done());
        }
      });
  // The texts member is left out entirely when the message holds no author text.
  if (!texts.empty()) shown.raw("texts", array(texts));
  return shown;
}

// The remarks member is always written, as "remarks":[] when the list is empty, so every object
// that has it keeps one shape.
void remarks(Object& object, const std::vector<Remark>& list, const TextDisplay& display) {
  std::vector<std::string> objects;
  for (const Remark& each : list) objects.push_back(remarkObject(each, display).done());
  object.raw("remarks", array(objects));
}

// The lines of text, each a JSON string; a last line break ends the last.
std::vector<std::string> errorLines(std::string_view text) {
  // Only one final line break is removed. "a\nb\n" gives "a" and "b", "a\n\n" gives "a" and "",
  // and an empty text gives one empty string.
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    // When no further break is found, find returns npos and min turns it into the end of the text,
    // so the last segment is still taken.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(jsonString(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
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

// One object per line, flushed at once, so each line leaves the stream's buffer before control
// returns to the run.
void JsonSink::write(const std::string& object) {
  out_ << object << "\n";
  out_.flush();
}

void JsonSink::scriptChecked(const EventScript& script, const std::vector<StepWarning>& warnings) {
  // A checked script opens with the same script object as a run, so its output reads like the
  // start of a run.
  scriptBegins(script, false);
  // One object per step with warnings, as a run gives them.
  for (auto warning = warnings.begin(); warning != warnings.end();) {
    const Step& step = *warning->step;
    std::vector<Remark> list;
    for (; warning != warnings.end() && warning->step == &step; ++warning) {
      list.push_back(warning->remark);
    }
    Object object;
    object.number("line", static_cast<long long>(step.line()))
        .text("kind", kindName(step.reading()));
    remarks(object, list, display_);
    write(object.done());
  }
  // The closing object of the check gives the number of steps in the script, with or without
  // warnings.
  write(Object()
            .text("kind", "checked")
            .number("steps", static_cast<long long>(script.steps.size()))
            .done());
}

void JsonSink::scriptsRefused(const ScriptError& error) {
  // The error output's lines as they read, then the errors in their parts,
  // and the notes among the lines as remarks, each with its place.
  std::vector<std::string> lines;
  std::vector<std::string> errors;
  std::vector<std::string> notes;
  // Every line goes into errors as its full text. It then goes into remarks when it carries a
  // note, and otherwise into errorLines with its message.
  for (const ScriptErrorLine& each : error.lines()) {
    lines.push_back(jsonString(fileLineMessage(each.path, each.line, each.message)));
    // A line with a note starts from that remark's object, so path and line follow its id, kind
    // and message.
    Object shown = each.note ? remarkObject(*each.note, display_) : Object();
    shown.text("path", each.path).number("line", static_cast<long long>(each.line));
    if (each.note) {
      notes.push_back(shown.done());
    } else {
      errors.push_back(shown.text("message", each.message).done());
    }
  }
  write(Object()
            .text("kind", "refused")
            .raw("errors", array(lines))
            .raw("errorLines", array(errors))
            .raw("remarks", array(notes))
            .done());
}

// The several flag plays no part here. Clearing shownText_ makes the first stateFields of each
// script give its text in full.
void JsonSink::scriptBegins(const EventScript& script, bool) {
  shownText_.reset();
  Object begins;
  begins.text("kind", "script").text("path", script.path);
  const std::optional<unsigned> codePage = display_.codePage();
  // The code page is null when the display has none.
  begins.raw("codePage", codePage ? std::to_string(*codePage) : "null");
  write(begins.done());
  if (script.textNote) {
    Object note;
    note.text("kind", "text note").number("line", static_cast<long long>(script.textNote->line));
    remarks(note, {script.textNote->remark}, display_);
    write(note.done());
  }
}

void JsonSink::pluginLoaded(std::int32_t linkVersion, bool rulesKnown) {
  Object object;
  object.text("kind", "plug-in loaded").number("linkVersion", linkVersion);
  object.boolean("rulesKnown", rulesKnown);
  std::vector<Remark> notes;
  // The rules-unknown remark appears only when the rules are unknown; otherwise the remarks are an
  // empty array.
  if (!rulesKnown) notes.push_back(remark("rules-unknown"));
  remarks(object, notes, display_);
  write(object.done());
}

// A null step stands for a crash while unloading. Otherwise the step's line and kind are given,
// with an empty crash name when its kind has no callback. The beside member is left empty, to be
// filled by BothSinks.
CrashText JsonSink::crashText(const std::string& path, const StepResult* step) const {
  Object object;
  if (step == nullptr) {
    object.text("kind", "crash").text("while", "unloading");
  } else {
    object.number("line", static_cast<long long>(step->line)).text("kind", kindName(step->data));
    object.text("crash", callbackName(step->data).value_or(""));
  }
  remarks(object, {crashRemark(step)}, display_);
  return {object.done() + "\n", crashErrors(path, step), endedProcessErrors(path, step), {}};
}

void JsonSink::stepEnds(const StepResult& result) {
  Object object;
  object.number("line", static_cast<long long>(result.line)).text("kind", kindName(result.data));
  // A line of events as code, text (with hex where hidden) and its parameters as a JSON array of
  // integers.
  const auto line = [&](const EventLine& seen) {
    std::vector<std::string> parameters;
    for (const std::int32_t value : seen.parameters) parameters.push_back(std::to_string(value));
    Object shown;
    shown.number("code", seen.code);
    textMember(shown, display_, "text", seen.text);
    return shown.raw("parameters", array(parameters)).done();
  };
  // The callback member is written only for kinds that name one.
  if (const auto callback = callbackName(result.data)) object.text("callback", *callback);
  std::visit(Each{
                 [&](const CommentResult& comment) {
                   textMember(object, display_, "text", comment.rawText);
                   textMember(object, display_, "command", comment.command);
                   std::vector<std::string> numbers;
                   for (const double number : comment.numbers) {
                     // Each number goes in as a JSON string of its numberText form, not as a JSON
                     // number.
                     numbers.push_back(jsonString(numberText(number)));
                   }
                   object.raw("numbers", array(numbers));
                   if (comment.takesText)
                     textMember(object, display_, "takesText", *comment.takesText);
                   object.boolean("returned", comment.returned);
                 },
                 [&](const EventResult& event) {
                   object.raw("before", line(event.before));
                   object.boolean("returned", event.returned);
                   object.raw("after", line(event.after));
                   std::vector<std::string> calls;
                   for (const RoutineCallSeen& call : event.calls) {
                     Object seen;
                     seen.text("routine", routineName(call.routine));
                     // Release calls carry no byte count, so the bytes member is given only for
                     // the other routines.
                     if (call.routine != simulation::HostRoutine::release) {
                       seen.number("bytes", call.count);
                     }
                     calls.push_back(seen.done());
                   }
                   object.raw("calls", array(calls));
                 },
                 [&](const ExpectLineResult& expect) {
                   object.raw("after", line(expect.actual));
                   object.raw("expected", line(expect.expected));
                   object.boolean("met", expect.met);
                   // The difference text is given only when the expectation was not met.
                   if (!expect.met) {
                     object.text("difference",
                                 lineDifference(expect.expected, expect.actual, display_));
                   }
                 },
                 [&](const FolderResult& folder) { object.boolean("present", folder.present); },
                 [&](const ExpectRecordResult& record) {
                   if (record.expected) {
                     textMember(object, display_, "record", *record.expected);
                   } else {
                     // With no expected record, the record member is written as null.
                     object.raw("record", "null");
                   }
                 },
                 // Nothing beyond the line, the kind and the callback; each
                 // kind is named here, so that a new one fails to compile
                 // until the JSON says what it gives.
                 [](const TitleResult&) {},
                 [](const ExitResult&) {},
             },
             result.data);
  remarks(object, result.remarks, display_);
  if (const std::optional<PredictedState>& state = result.state) {
    object.text("state", stateText(*state, display_));
    std::vector<std::string> values;
    for (const auto& [index, value] : state->values) {
      // Each value goes in as a two-element array of index and value, so index 3 with value 7
      // gives "[3,7]".
      std::string pair = "[";
      pair.append(std::to_string(index)).append(",").append(std::to_string(value)).append("]");
      values.push_back(std::move(pair));
    }
    Object fields;
    const std::optional<std::string>& text = state->text;
    // The text grew when the one last shown is non-null, the new text is strictly longer and it
    // starts with the old one. Then only the tail is given: last shown "ab" and now "abcd" gives
    // textAdded "cd".
    if (shownText_ && *shownText_ && text && text->size() > (*shownText_)->size() &&
        text->starts_with(**shownText_)) {
      textMember(fields, display_, "textAdded",
                 std::string_view(*text).substr((*shownText_)->size()));
      shownText_ = text;
    } else if (!shownText_ || *shownText_ != text) {
      if (text) {
        textMember(fields, display_, "text", *text);
      } else {
        fields.raw("text", "null");
      }
      shownText_ = text;
    }
    fields.raw("values", array(values))
        .boolean("armed", state->armed)
        .boolean("recording", state->recording)
        .number("index", state->index);
    object.raw("stateFields", fields.done());
  }
  write(object.done());
}

void JsonSink::stepStopped(const StepResult& result, const std::string& why) {
  Object object;
  object.number("line", static_cast<long long>(result.line)).text("kind", kindName(result.data));
  // The reason is given as the step's stopped member, and an empty remarks array keeps the step
  // object's shape.
  object.text("stopped", why);
  remarks(object, {}, display_);
  write(object.done());
}

void JsonSink::scriptEnds(const std::vector<Remark>& list) {
  Object object;
  object.text("kind", "end of script");
  remarks(object, list, display_);
  write(object.done());
}

// With no record file, bytes is written as null.
void JsonSink::recordFile(const std::optional<std::string>& record) {
  Object object;
  object.text("kind", "record file");
  if (record) {
    textMember(object, display_, "bytes", *record);
  } else {
    object.raw("bytes", "null");
  }
  write(object.done());
}

void JsonSink::recordChecked(const RecordChecked& check) {
  write(Object()
            .text("kind", "record checked")
            .number("of", static_cast<long long>(check.line))
            .boolean("met", check.met)
            .done());
}

void JsonSink::runEnds(const Tally& tally, int exitStatus, const std::string& errors) {
  Object object;
  object.text("kind", "end")
      .raw("counts", Object()
                         .number("breaches", tally.breaches)
                         .number("warnings", tally.warnings)
                         .number("unmet", tally.unmetExpectations)
                         .done())
      .number("status", exitStatus);
  // The errors member appears only when there is error text, split into one JSON string per line.
  if (!errors.empty()) object.raw("errors", array(errorLines(errors)));
  write(object.done());
}

// Returned rather than written, so the caller decides where the interrupt line goes; it ends with
// a line break, like the lines written by write().
std::string JsonSink::interruptedOutput() const {
  return Object().text("kind", "interrupted").done() + "\n";
}

}  // namespace quillmark::harness
