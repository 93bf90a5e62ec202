// DOS-style paths on Linux for the door's tools: "\" and "/" both separate,
// and a name that does not exist in its exact spelling is looked up without
// regard to case, as the door's own file services do.
#pragma once
#include <string>
#include <string_view>

namespace dospath {

// "\" turned into "/", runs of separators collapsed to one.
std::string to_slashes(std::string_view path);

// The existing path that matches `path` component by component without
// regard to case (the exact spelling wins). When some component has no
// match, the path is returned with the components resolved so far.
std::string resolve(std::string_view path);

// ASCII letters only, the way DOS compares names.
bool same_name(std::string_view a, std::string_view b);

}  // namespace dospath
