#pragma once
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

// Background work of one view over its own copy of the library. Each start gets the next
// generation number; only the newest run's outcome reaches the view, so a slow older run
// never overwrites a newer result. An outcome never reaches a view (its owner) that is gone
// or a Store that has closed. The work's AppError (or other error) comes back as its sentence.
template <class T>
class ViewTask {
public:
    using Work = std::function<T(const AppData&)>;
    using Apply = std::function<void(T&)>;
    using Fail = std::function<void(const std::string&)>;

    ViewTask(QObject* owner, Store& store) : owner_(owner), store_(store) {}
    ViewTask(const ViewTask&) = delete;
    ViewTask& operator=(const ViewTask&) = delete;
    ~ViewTask() { ++*generation_; }

    // Runs `work` on the Store's executor over the library as published now; then, on the
    // user-interface thread and only while this run is the newest, `apply` or `fail`.
    std::uint64_t start(Work work, Apply apply, Fail fail = {}) {
        const std::uint64_t run = ++*generation_;
        ++*pending_;
        std::function<Result()> job = [data = store_.data(), work = std::move(work)]() -> Result {
            try {
                return Result{std::in_place_index<0>, work(data)};
            } catch (const AppError& error) {
                return Result{std::in_place_index<1>, error.what()};
            }
        };
        store_.executor().template run<Result>(
            std::move(job),
            [owner = owner_, alive = store_.lifetime(), generation = generation_, pending = pending_, run,
             apply = std::move(apply), fail = std::move(fail)](Executor::Outcome<Result>& outcome) {
                --*pending;
                if (owner.isNull() || alive.expired() || *generation != run) return;
                if (outcome.failed()) {
                    if (fail) fail(outcome.message());
                    return;
                }
                Result& result = outcome.value();
                if (result.index() == 0)
                    apply(std::get<0>(result));
                else if (fail)
                    fail(std::get<1>(result));
            });
        return run;
    }

    // Drops the outcome of every run started so far.
    void cancel() { ++*generation_; }
    // The number of the newest run (0 before the first).
    std::uint64_t generation() const { return *generation_; }
    // True while any run's completion has not come back yet.
    bool running() const { return *pending_ > 0; }

private:
    using Result = std::variant<T, std::string>;
    QPointer<QObject> owner_;
    Store& store_;
    // Shared with the completions, which may run after this object is gone.
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
    std::shared_ptr<std::size_t> pending_ = std::make_shared<std::size_t>(0);
};

}  // namespace wexlet
