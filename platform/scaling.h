// The window's scaling modes by the names --scaling takes, and the sentence
// that refuses any other name: read by the options (the shell) and by the
// window backends' layout (platform/window_layout.h).
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class Scaling { kAspect, kInteger, kSmooth, kSquare };

struct ScalingName {
  std::string_view name;
  Scaling scaling;
};

// The first is the default (no --scaling).
inline constexpr ScalingName kScalingNames[] = {
    {"aspect", Scaling::kAspect},
    {"integer", Scaling::kInteger},
    {"smooth", Scaling::kSmooth},
    {"square", Scaling::kSquare},
};

// The mode `name` names (the empty name: the default); false for any other.
inline bool ReadScaling(std::string_view name, Scaling& scaling) {
  if (name.empty()) name = kScalingNames[0].name;
  for (const ScalingName& entry : kScalingNames) {
    if (entry.name == name) {
      scaling = entry.scaling;
      return true;
    }
  }
  return false;
}

// "'NAME' is not aspect, integer, smooth or square".
inline std::string NotAScaling(std::string_view name) {
  std::string sentence = "'";
  sentence.append(name).append("' is not ");
  constexpr size_t kCount = std::size(kScalingNames);
  for (size_t i = 0; i < kCount; ++i) {
    if (i > 0) sentence += i + 1 == kCount ? " or " : ", ";
    sentence += kScalingNames[i].name;
  }
  return sentence;
}

}  // namespace platform
