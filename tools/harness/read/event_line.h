// An event command line, the value every stage of a run passes along.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillmark::harness {

// An event command line: as a script writes it, as the host hands it over,
// as it comes back, or as a record file holds it.
struct EventLine {
  std::int32_t code = 0;
  std::string text;  // the string parameter's bytes
  std::vector<std::int32_t> parameters;

  bool operator==(const EventLine&) const = default;
};

}  // namespace quillmark::harness
