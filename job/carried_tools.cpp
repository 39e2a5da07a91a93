/*
 * Gives the bytes of a carried program by resource type and name, both matched regardless of ASCII
 * case, and writes them to a file. CarriedResource knows only kExeResourceType and two names, each
 * tied to a pair of begin and end symbols. ExtractResourceToFile looks the bytes up first and
 * hands them to WriteWholeFile only if there are any.
 */
#include "job/carried_tools.h"

#include "job/work_folder.h"

#include <algorithm>
#include <cctype>

// The tools' bytes are linked in from the built programs (carried_tools_data.cpp); a build
// without the converter or the muxer carries an empty resource in its place.
extern "C" {
extern const unsigned char ferlin_carried_vantrel_begin[];
extern const unsigned char ferlin_carried_vantrel_end[];
extern const unsigned char ferlin_carried_divxmux_begin[];
extern const unsigned char ferlin_carried_divxmux_end[];
}

namespace ferlin::job {
namespace {

// std::equal over two full ranges is false when the lengths differ, so a prefix never matches;
// each char goes through unsigned char because tolower on a negative value is undefined.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The length is end minus begin, so a resource whose two symbols share an address gives an empty
// span.
std::span<const std::byte> Span(const unsigned char* begin, const unsigned char* end) {
  return {reinterpret_cast<const std::byte*>(begin), static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::span<const std::byte> CarriedResource(std::string_view type, std::string_view name) {
  if (!EqualNoCase(type, kExeResourceType)) return {};
  if (EqualNoCase(name, "vantrel")) return Span(ferlin_carried_vantrel_begin, ferlin_carried_vantrel_end);
  if (EqualNoCase(name, "divxmux")) return Span(ferlin_carried_divxmux_begin, ferlin_carried_divxmux_end);
  return {};
}

bool ExtractResourceToFile(std::string_view type, std::string_view name, const QString& path, QString* error) {
  const std::span<const std::byte> bytes = CarriedResource(type, name);
  // An unknown name and a build whose resource is empty both end up here, so both are reported as
  // not carried.
  if (bytes.empty()) {
    if (error) {
      *error = QStringLiteral("This build of ferlin carries no %1 program")
                   .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    return false;
  }
  return WriteWholeFile(path, reinterpret_cast<const char*>(bytes.data()), static_cast<std::int64_t>(bytes.size()),
                        true, error);
}

}  // namespace ferlin::job
