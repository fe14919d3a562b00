#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vellowstrand {

// What a job on another thread came to: its value, or the exception it threw. Lets a completion
// callback carry a result across threads without a future to wait on.
template <typename T>
class Outcome {
public:
    static Outcome success(T value) { return Outcome(std::move(value), nullptr); }
    static Outcome failure(std::exception_ptr error) { return Outcome(std::nullopt, std::move(error)); }

    // Runs `job` and keeps whatever it returns or throws.
    template <typename Job>
    static Outcome capture(Job&& job) {
        try {
            return success(std::forward<Job>(job)());
        } catch (...) {
            return failure(std::current_exception());
        }
    }

    bool hasValue() const { return value_.has_value(); }
    const std::exception_ptr& error() const { return error_; }

    // The value, or the job's exception rethrown.
    T& value() {
        if (error_) {
            std::rethrow_exception(error_);
        }
        return *value_;
    }
    T take() { return std::move(value()); }

private:
    Outcome(std::optional<T> value, std::exception_ptr error) : value_(std::move(value)), error_(std::move(error)) {}

    std::optional<T> value_;
    std::exception_ptr error_;
};

template <>
class Outcome<void> {
public:
    static Outcome success() { return Outcome(nullptr); }
    static Outcome failure(std::exception_ptr error) { return Outcome(std::move(error)); }

    template <typename Job>
    static Outcome capture(Job&& job) {
        try {
            std::forward<Job>(job)();
            return success();
        } catch (...) {
            return failure(std::current_exception());
        }
    }

    bool hasValue() const { return !error_; }
    const std::exception_ptr& error() const { return error_; }
    void value() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }
    void take() const { value(); }

private:
    explicit Outcome(std::exception_ptr error) : error_(std::move(error)) {}

    std::exception_ptr error_;
};

// Called once with a job's outcome, on the thread that ran the job.
template <typename T>
using Completion = std::function<void(Outcome<T>)>;

// A completion that fulfils the returned future, for callers that wait on the result.
template <typename T>
std::pair<Completion<T>, std::future<T>> futureCompletion() {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    Completion<T> done = [promise](Outcome<T> outcome) {
        if (outcome.error()) {
            promise->set_exception(outcome.error());
        } else if constexpr (std::is_void_v<T>) {
            promise->set_value();
        } else {
            promise->set_value(outcome.take());
        }
    };
    return {std::move(done), std::move(future)};
}

}  // namespace vellowstrand
