#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace wexlet {

// The observers of an object's published properties. Observers may subscribe or unsubscribe
// while being told; each one registered when the change happened and still registered when
// its turn comes is called once.
template <typename Property>
class ObserverList {
public:
    using Observer = std::function<void(Property)>;
    using ID = std::uint64_t;

    ID subscribe(Observer observer) {
        const ID id = nextID_++;
        observers_.emplace_back(id, std::make_shared<Observer>(std::move(observer)));
        return id;
    }

    void unsubscribe(ID id) {
        std::erase_if(observers_, [&](const auto& entry) { return entry.first == id; });
    }

    void notify(Property property) const {
        const auto snapshot = observers_;
        for (const auto& [id, observer] : snapshot) {
            const bool stillThere =
                std::any_of(observers_.begin(), observers_.end(), [&, id = id](const auto& entry) { return entry.first == id; });
            if (stillThere && *observer) (*observer)(property);
        }
    }

private:
    std::vector<std::pair<ID, std::shared_ptr<Observer>>> observers_;
    ID nextID_ = 1;
};

}  // namespace wexlet
