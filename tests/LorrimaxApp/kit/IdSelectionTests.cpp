// The shared selection of ids: copies are cheap and independent.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kit/IdSelection.hpp"

namespace wexlet {
namespace {

TEST(IdSelection, CopiesShareTheIdsUntilOneChanges) {
    const UUID a = UUID::random(), b = UUID::random(), c = UUID::random();
    const IdSelection built = IdSelection::of({c, a, b, a});
    EXPECT_EQ(built, (std::set<UUID>{a, b, c}));

    IdSelection copy = built;
    EXPECT_TRUE(copy.sameAs(built));
    EXPECT_TRUE(copy.insert(a) == false);
    EXPECT_TRUE(copy.sameAs(built));  // nothing changed, nothing copied
    EXPECT_EQ(copy.erase(b), 1u);
    EXPECT_FALSE(copy.sameAs(built));
    EXPECT_EQ(copy, (std::set<UUID>{a, c}));
    EXPECT_EQ(built, (std::set<UUID>{a, b, c}));

    // Equal contents are equal though not the same ids; two empty selections are the same.
    EXPECT_EQ(copy, IdSelection({c, a}));
    EXPECT_FALSE(copy.sameAs(IdSelection({c, a})));
    EXPECT_TRUE(IdSelection().sameAs(IdSelection(std::set<UUID>{})));

    struct Case {
        const char* name;
        std::vector<UUID> added, removed;
        std::set<UUID> result;
    };
    const Case cases[] = {
        {"nothing", {}, {}, {a, b, c}},
        {"added twice and one already in", {b, UUID{}, UUID{}}, {}, {a, b, c, UUID{}}},
        {"removed, and one not in", {}, {a, UUID{}}, {b, c}},
        {"added and removed at once", {UUID{}}, {UUID{}, c}, {a, b}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(built.changed(k.added, k.removed), k.result);
    }
    EXPECT_TRUE(built.changed({}, {}).sameAs(built));
    EXPECT_EQ(built, (std::set<UUID>{a, b, c}));
}

}  // namespace
}  // namespace wexlet
