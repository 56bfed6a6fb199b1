#include "StoreTestSupport.hpp"

#include <sys/stat.h>

#include "LorrimaxCore/Day.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

class StoreOpening : public LibraryTest {};

TEST_F(StoreOpening, EmptyFolderBecomesASeededLibrary) {
    auto store = open();
    EXPECT_TRUE(std::filesystem::exists(root() / "Lorrimax.store"));
    const AppData& data = store->data();
    ASSERT_EQ(data.tags.size(), 3u);
    const char* names[] = {"Personal", "Business", "Tax"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(data.tags[i].name, names[i]);
        EXPECT_EQ(data.tags[i].color, "blue");
        EXPECT_EQ(data.tags[i].icon, "tag");
        EXPECT_TRUE(data.tags[i].pinned);
        EXPECT_EQ(data.tags[i].order, static_cast<std::int64_t>(i));
    }
}

}  // namespace
