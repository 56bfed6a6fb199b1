#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <unordered_set>
#include <vector>

#include "LorrimaxCore/model/SharedText.hpp"

using namespace wexlet;

namespace {

// Texts no other test of this process holds, so the pool's count moves only by this test.
std::string unique(const char* test, std::size_t i) { return std::string("shared-text ") + test + " " + std::to_string(i); }

}  // namespace

TEST(SharedText, EqualTextsShareOneCopyAndTheEmptyTextHoldsNone) {
    const std::size_t before = SharedText::distinctCount();
    SharedText a = std::string("EFTPOS ") + "WOOLWORTHS 3341";
    SharedText b(std::string_view("EFTPOS WOOLWORTHS 3341"));
    const SharedText c = a;
    EXPECT_EQ(a.key(), b.key());
    EXPECT_EQ(a.key(), c.key());
    EXPECT_EQ(SharedText::distinctCount(), before + 1);

    const SharedText empty = std::string();
    EXPECT_EQ(empty.key(), nullptr);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.str(), "");
    EXPECT_EQ(SharedText::distinctCount(), before + 1);

    a.clear();
    b = "";
    EXPECT_EQ(SharedText::distinctCount(), before + 1);  // c still holds it
}

TEST(SharedText, ReadsAndComparesLikeAStdString) {
    SharedText text = "Officeworks 0612";
    const std::string& asString = text;
    EXPECT_EQ(asString, "Officeworks 0612");
    EXPECT_EQ(std::string_view(text), "Officeworks 0612");
    EXPECT_EQ(text.size(), 16u);
    EXPECT_STREQ(text.c_str(), "Officeworks 0612");
    EXPECT_TRUE(text.starts_with("Office"));
    EXPECT_TRUE(text.ends_with("0612"));
    EXPECT_EQ(text.find("works"), 6u);
    EXPECT_EQ(text.substr(0, 6), "Office");
    EXPECT_EQ(text + "!", "Officeworks 0612!");
    EXPECT_EQ("> " + text, "> Officeworks 0612");
    EXPECT_TRUE(text == std::string("Officeworks 0612"));
    EXPECT_TRUE(std::string("Officeworks 0612") == text);
    EXPECT_TRUE(text != "Officeworks");
    EXPECT_TRUE(SharedText("Apple") < SharedText("Banana"));
    EXPECT_TRUE(SharedText("Banana") > "Apple");
    EXPECT_TRUE(std::string("Apple") < SharedText("apple"));  // plain byte order, as std::string's
    std::ostringstream out;
    out << text;
    EXPECT_EQ(out.str(), "Officeworks 0612");

    // Writing makes another text; a copy taken before keeps the old one.
    const SharedText kept = text;
    text += " AU";
    EXPECT_EQ(text.str(), "Officeworks 0612 AU");
    EXPECT_EQ(kept.str(), "Officeworks 0612");

    const std::set<SharedText> sorted{"b", "a", "c", "a"};
    EXPECT_EQ(std::vector<std::string>(sorted.begin(), sorted.end()), (std::vector<std::string>{"a", "b", "c"}));
    const std::unordered_set<SharedText> hashed{"x", "y", "x"};
    EXPECT_EQ(hashed.size(), 2u);
}

// The pool forgets a text when its last holder drops it, and every other text stays
// findable: removals move the texts after them back in their probe runs.
TEST(SharedText, DroppedTextsLeaveThePoolAndTheRestStayFound) {
    const std::size_t before = SharedText::distinctCount();
    std::vector<SharedText> held;
    for (std::size_t i = 0; i < 20000; ++i) held.emplace_back(unique("drop", i));
    EXPECT_EQ(SharedText::distinctCount(), before + 20000);
    for (std::size_t i = 0; i < held.size(); i += 3) held[i].clear();
    const std::size_t dropped = (20000 + 2) / 3;
    EXPECT_EQ(SharedText::distinctCount(), before + 20000 - dropped);
    for (std::size_t i = 0; i < held.size(); ++i) {
        const SharedText again(unique("drop", i));
        if (i % 3 == 0) {
            EXPECT_EQ(again.str(), unique("drop", i));
            continue;
        }
        ASSERT_EQ(again.key(), held[i].key()) << i;
    }
    EXPECT_EQ(SharedText::distinctCount(), before + 20000 - dropped);
    held.clear();
    EXPECT_EQ(SharedText::distinctCount(), before);
}

// Several threads making, copying and dropping the same texts at once (as the import's
// conversion and the library's decoding do) end with one copy per text and none left over.
TEST(SharedText, ThreadsShareTextsAndLeaveNoneBehind) {
    const std::size_t before = SharedText::distinctCount();
    constexpr std::size_t threads = 8, texts = 200, rounds = 50;
    std::vector<std::vector<SharedText>> made(threads);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (std::size_t round = 0; round < rounds; ++round) {
                std::vector<SharedText> batch;
                for (std::size_t i = 0; i < texts; ++i) batch.emplace_back(unique("threads", i));
                std::vector<SharedText> copies = batch;
                if (round + 1 == rounds) made[t] = std::move(copies);
            }
        });
    for (auto& worker : workers) worker.join();
    for (std::size_t t = 1; t < threads; ++t)
        for (std::size_t i = 0; i < texts; ++i) ASSERT_EQ(made[t][i].key(), made[0][i].key());
    EXPECT_EQ(SharedText::distinctCount(), before + texts);
    made.clear();
    EXPECT_EQ(SharedText::distinctCount(), before);
}

TEST(SharedText, JsonFormIsThatOfItsText) {
    const std::string text = "Caf\u00e9 \"Vue\" \\ 234\n";
    std::string fromShared, fromString;
    Codec<SharedText>::write(fromShared, SharedText(text));
    Codec<std::string>::write(fromString, text);
    EXPECT_EQ(fromShared, fromString);
    JsonReader reader(fromShared);
    SharedText back;
    Codec<SharedText>::read(reader, back);
    EXPECT_EQ(back.str(), text);
    // Canonically equal texts compare equal as record fields, as plain texts do.
    EXPECT_TRUE(Codec<SharedText>::equals(SharedText("Cafe\u0301"), SharedText("Caf\u00e9")));
    EXPECT_FALSE(Codec<SharedText>::equals(SharedText("Cafe"), SharedText("Caf\u00e9")));
}
