// The two tools `ferlin` carries inside itself, byte for byte: the converter `vantrel` and
// the muxer `divxmux`. Each run writes them into track folder 1 and starts them from there.
#pragma once

#include <QString>

#include <cstddef>
#include <span>
#include <string_view>

namespace ferlin::job {

/// The resource type of the carried executables.
inline constexpr std::string_view kExeResourceType = "EXEFILE";

/// The bytes of the carried resource `name` of type `type` (names matched without regard to
/// case); an empty span when this build carries no such resource.
std::span<const std::byte> CarriedResource(std::string_view type, std::string_view name);

/// Writes the carried resource to `path`, replacing any file there (also one that is still
/// running: the new file is written beside it and renamed over it), with the executable
/// bit set. False with `error` set when the resource is missing or the file cannot be written.
bool ExtractResourceToFile(std::string_view type, std::string_view name, const QString& path,
                           QString* error = nullptr);

}  // namespace ferlin::job
