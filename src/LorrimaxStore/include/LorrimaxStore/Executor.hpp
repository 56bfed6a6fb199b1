#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace wexlet {

// Runs slow work (decoding a library, reading a receipt, writing a pack) away from the
// user-interface thread and hands the result back on it. The application implements it over
// its event loop; tests use ImmediateExecutor, or one that holds the work until told to run.
class Executor {
public:
    using Task = std::function<void()>;
    virtual ~Executor() = default;

    // Runs `work` on some other thread, then `done` on the thread that owns the caller. Both
    // run exactly once, `done` after `work` has returned. `work` must not throw (run<T>
    // below catches for it) and must touch nothing that the owner's thread uses meanwhile.
    virtual void run(Task work, Task done) = 0;

    // What one piece of work gave: its value, or the error it threw.
    template <class T>
    class Outcome {
    public:
        bool failed() const { return error_ != nullptr; }
        // The value; rethrows the work's error.
        T& value() {
            if (error_) std::rethrow_exception(error_);
            return *value_;
        }
        // The error's sentence (what()), or a general one for a non-standard error.
        std::string message() const {
            try {
                if (error_) std::rethrow_exception(error_);
            } catch (const std::exception& error) {
                return error.what();
            } catch (...) {
                return "The operation failed.";
            }
            return {};
        }

    private:
        friend class Executor;
        std::optional<T> value_;
        std::exception_ptr error_;
    };

    // Typed form: `work` returns a value or throws; `done` receives the outcome.
    template <class T>
    void run(std::function<T()> work, std::function<void(Outcome<T>&)> done) {
        auto outcome = std::make_shared<Outcome<T>>();
        run(
            [outcome, work = std::move(work)] {
                try {
                    outcome->value_.emplace(work());
                } catch (...) {
                    outcome->error_ = std::current_exception();
                }
            },
            [outcome, done = std::move(done)] { done(*outcome); });
    }
};

// Runs the work and then its completion at once, on the calling thread.
class ImmediateExecutor final : public Executor {
public:
    using Executor::run;
    void run(Task work, Task done) override {
        work();
        done();
    }
};

}  // namespace wexlet
