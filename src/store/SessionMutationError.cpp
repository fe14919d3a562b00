/*
 * Builds the errors of a refused delete: one carries its caller's text, the other a fixed
 * sentence.
 */
#include "store/SessionMutationError.hpp"

namespace vellowstrand {

SessionMutationError SessionMutationError::unsupported(std::string message) {
    return {Kind::unsupported, std::move(message)};
}

SessionMutationError SessionMutationError::sessionNotFound() {
    return {Kind::sessionNotFound, "The session is no longer available in Vellowstrand."};
}

}  // namespace vellowstrand
