#include "views/SessionResumer.hpp"

namespace vellowstrand {

SessionResumer::~SessionResumer() = default;

}  // namespace vellowstrand
