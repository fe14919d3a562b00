/*
 * Rethrows the stored exception to learn its type: a std::exception gives its what(), anything
 * else a fixed sentence.
 */
#include "ui/ErrorDescription.hpp"

namespace vellowstrand {

std::string describeError(const std::exception_ptr& error) {
    try {
        // `error` must hold an exception; rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "The operation couldn\u2019t be completed.";
    }
}

}  // namespace vellowstrand
