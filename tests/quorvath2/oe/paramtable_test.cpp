/*
 * Tests ParameterTable, a string table kept in strcmp key order, through its set, get, index,
 * clear, moving assignment and memory report calls. It then tests the static loader registry that
 * Dispatch uses to pass a table to a loader chosen by type tag. Loaders are made with new and
 * never stored, so constructing one must register it. The fixture's TearDown calls DestroyAll so
 * that one test's loaders never reach the next.
 */
#include "quorvath2/oe/paramtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "quorvath2/oe/memreport.h"

namespace {

// Collects the keys in index order, copied into std::string so the vector can be compared with an
// expected list.
std::vector<std::string> Keys(const ParameterTable& t)
{
    std::vector<std::string> keys;
    for (size_t i = 0; i < t.Count(); ++i)
        keys.push_back(t.KeyAt(i));
    return keys;
}

TEST(ParameterTable, EmptyOrNullValueKeepsThePreviousOne)
{
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {{"Mass", ""}, {"Mass", nullptr}, {nullptr, "5"}, {nullptr, nullptr}};
    for (const Case& c : cases) {
        ParameterTable t;
        t.SetParameter("Mass", "10");
        t.SetParameter(c.key, c.value);
        EXPECT_EQ(t.Count(), 1u);
        EXPECT_STREQ(t.GetParameter("Mass"), "10");
    }
    ParameterTable empty;
    empty.SetParameter("Mass", "");
    // On an empty table an empty value adds no entry, and a null key looks up as null.
    EXPECT_EQ(empty.Count(), 0u);
    EXPECT_EQ(empty.GetParameter("Mass"), nullptr);
    EXPECT_EQ(empty.GetParameter(nullptr), nullptr);
}

TEST(ParameterTable, SettingAKeyAgainReplacesOnlyTheValue)
{
    ParameterTable t;
    t.SetParameter("Mass", "10");
    const char* key = t.KeyAt(0);
    t.SetParameter("Mass", "20");
    ASSERT_EQ(t.Count(), 1u);
    EXPECT_EQ(t.KeyAt(0), key);  // the stored key string is kept
    EXPECT_STREQ(t.GetParameter("Mass"), "20");
    // Lookup is case-sensitive.
    EXPECT_EQ(t.GetParameter("mass"), nullptr);
}

TEST(ParameterTable, StoresCopiesOfTheCallersStrings)
{
    ParameterTable t;
    char key[] = "Name";
    char value[] = "frigate";
    t.SetParameter(key, value);
    // Changing the caller's arrays after the call does not reach the table, so it must hold
    // copies.
    key[0] = 'X';
    value[0] = 'X';
    EXPECT_STREQ(t.GetParameter("Name"), "frigate");
    EXPECT_EQ(t.GetParameter("Xame"), nullptr);
}

TEST(ParameterTable, KeysAreInStrcmpOrder)
{
    ParameterTable t;
    for (const char* k : {"mass", "a9", "Mass", "a10", "", "b", "Z", "a"})
        t.SetParameter(k, "v");
    // strcmp compares bytes: the empty key comes first, uppercase sorts before lowercase, and
    // "a10" comes before "a9" because '1' < '9'.
    std::vector<std::string> expected = {"", "Mass", "Z", "a", "a10", "a9", "b", "mass"};
    EXPECT_EQ(Keys(t), expected);
}

TEST(ParameterTable, ManyKeysStaySortedAndFindable)
{
    ParameterTable t;
    std::vector<std::string> keys;
    // A fixed scramble of 0..499 so that insertions land everywhere.
    for (int i = 0; i < 500; ++i)
        keys.push_back("k" + std::to_string((i * 337) % 500));
    // 337 is prime and does not divide 500, so i * 337 mod 500 hits each of 0 to 499 once and all
    // 500 keys are distinct.
    for (const std::string& k : keys)
        t.SetParameter(k.c_str(), ("v" + k).c_str());
    ASSERT_EQ(t.Count(), 500u);
    std::vector<std::string> got = Keys(t);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(),
                               [](const std::string& a, const std::string& b) {
                                   return strcmp(a.c_str(), b.c_str()) < 0;
                               }));
    for (const std::string& k : keys)
        EXPECT_EQ(t.GetParameter(k.c_str()), "v" + k);
    // An index past the end answers null.
    EXPECT_EQ(t.KeyAt(500), nullptr);
    EXPECT_EQ(t.ValueAt(500), nullptr);
}

TEST(ParameterTable, ClearEmptiesAndTheTableStaysUsable)
{
    ParameterTable t;
    t.SetParameter("a", "1");
    t.SetParameter("b", "2");
    t.Clear();
    EXPECT_EQ(t.Count(), 0u);
    EXPECT_EQ(t.GetParameter("a"), nullptr);
    t.SetParameter("c", "3");
    EXPECT_STREQ(t.GetParameter("c"), "3");
}

TEST(ParameterTable, AssignmentTakesOverTheStringsAndEmptiesTheSource)
{
    ParameterTable target, source;
    target.SetParameter("Old", "gone");
    source.SetParameter("Mass", "10");
    source.SetParameter("Name", "frigate");
    const char* massValue = source.GetParameter("Mass");

    // Assignment moves the entries: the source empties, the target's old entries are dropped, and
    // the value pointer below is the very one the source held.
    ParameterTable& result = (target = source);
    EXPECT_EQ(&result, &target);
    EXPECT_EQ(source.Count(), 0u);
    EXPECT_EQ(source.GetParameter("Mass"), nullptr);
    EXPECT_EQ(Keys(target), (std::vector<std::string>{"Mass", "Name"}));
    EXPECT_EQ(target.GetParameter("Mass"), massValue);  // moved, not copied
    EXPECT_EQ(target.GetParameter("Old"), nullptr);

    // Both stay usable; their destructors free each string once.
    source.SetParameter("New", "1");
    target.SetParameter("Mass", "11");
    EXPECT_STREQ(source.GetParameter("New"), "1");
    EXPECT_STREQ(target.GetParameter("Mass"), "11");
}

TEST(ParameterTable, AssignmentEdgeCases)
{
    ParameterTable self;
    self.SetParameter("a", "1");
    ParameterTable& alias = self;
    self = alias;
    EXPECT_EQ(self.Count(), 0u);

    ParameterTable target, empty;
    target.SetParameter("a", "1");
    // Assigning an empty table clears the target, which then takes new entries as usual.
    target = empty;
    EXPECT_EQ(target.Count(), 0u);
    target.SetParameter("b", "2");
    EXPECT_STREQ(target.GetParameter("b"), "2");
}

TEST(ParameterTable, ReportMemoryCountsTheRecordAndEachEntry)
{
    MemoryReport report;
    ParameterTable t;
    // An empty table reports 24 bytes. Mass = 10 adds 4 + 2 characters plus 2, so 32; Name =
    // frigate adds 4 + 7 + 2, giving 45.
    EXPECT_EQ(t.ReportMemory(report, "defs.params"), 24u);
    t.SetParameter("Mass", "10");
    EXPECT_EQ(t.ReportMemory(report, "defs.params"), 32u);
    t.SetParameter("Name", "frigate");
    EXPECT_EQ(t.ReportMemory(report, "x"), 32u + 4 + 7 + 2);

    std::vector<std::pair<uint64_t, std::string>> items(report.Items().begin(),
                                                        report.Items().end());
    // Each ReportMemory call adds one (bytes, name) item in call order.
    std::vector<std::pair<uint64_t, std::string>> expected = {
        {24, "defs.params"}, {32, "defs.params"}, {45, "x"}};
    EXPECT_EQ(items, expected);
}

// ---------------------------------------------------------------------------

struct LoaderLog {
    std::vector<std::string> added;      // "<tag>:<name>" per AddTable
    std::vector<std::string> destroyed;  // tags in destruction order
};

// Records each AddTable as tag:name and each destruction by tag in the shared log, and answers
// AddTable with the result given at construction.
class FakeLoader : public ParameterTableLoader {
public:
    FakeLoader(LoaderLog& log, const char* tag, int result)
        : log(log), tag(tag), result(result) {}
    ~FakeLoader() override { log.destroyed.push_back(tag); }
    void Clear() override {}
    const char* TypeTag() override { return tag; }
    int AddTable(ParameterTable& params, const DefinitionInfo& info) override
    {
        log.added.push_back(std::string(tag) + ":" + info.name);
        // Moving the table into taken leaves the caller's table empty, which the dispatch test
        // checks.
        taken = params;  // managers take the table over first
        return result;
    }

    LoaderLog& log;
    const char* tag;
    int result;
    ParameterTable taken;
};

class LoaderRegistry : public ::testing::Test {
protected:
    void TearDown() override { ParameterTableLoader::DestroyAll(); }
    LoaderLog log;
};

TEST_F(LoaderRegistry, DispatchWithoutAnyLoaderFails)
{
    ParameterTable t;
    t.SetParameter("Mass", "10");
    EXPECT_FALSE(ParameterTableLoader::Dispatch("object", {"ship", "StdShipClass", "Ship"}, t));
    // A failed dispatch leaves the table untouched.
    EXPECT_EQ(t.Count(), 1u);
}

TEST_F(LoaderRegistry, DispatchHandsTheTableToTheFirstLoaderWithTheTag)
{
    new FakeLoader(log, "item", 1);
    auto* first = new FakeLoader(log, "object", 0xffff);  // a refusal still counts
    // The first loader with the matching tag is called even though it returns 0xffff; Dispatch
    // still reports success, and this second "object" loader is never called.
    new FakeLoader(log, "object", 2);
    ParameterTable t;
    t.SetParameter("Mass", "10");
    EXPECT_TRUE(ParameterTableLoader::Dispatch("object", {"ship", "StdShipClass", "Ship"}, t));
    EXPECT_EQ(log.added, (std::vector<std::string>{"object:ship"}));
    EXPECT_EQ(t.Count(), 0u);
    EXPECT_STREQ(first->taken.GetParameter("Mass"), "10");
}

TEST_F(LoaderRegistry, DispatchRefusesUnknownTagsAndIncompleteInfo)
{
    new FakeLoader(log, "object", 0);
    struct Case {
        const char* tag;
        DefinitionInfo info;
    } cases[] = {
        {"addon", {"ship", "StdShipClass", "Ship"}},
        {"Object", {"ship", "StdShipClass", "Ship"}},
        {nullptr, {"ship", "StdShipClass", "Ship"}},
        {"object", {nullptr, "StdShipClass", "Ship"}},
        {"object", {"ship", nullptr, "Ship"}},
        {"object", {"ship", "StdShipClass", nullptr}},
    };
    for (const Case& c : cases) {
        ParameterTable t;
        t.SetParameter("Mass", "10");
        // Tags match case-sensitively, and a null tag or any null field of the info refuses the
        // dispatch before any loader is called.
        EXPECT_FALSE(ParameterTableLoader::Dispatch(c.tag, c.info, t));
        EXPECT_STREQ(t.GetParameter("Mass"), "10");
    }
    EXPECT_TRUE(log.added.empty());
}

TEST_F(LoaderRegistry, DestroyAllDeletesInRegistrationOrderOnce)
{
    new FakeLoader(log, "object", 0);
    new FakeLoader(log, "item", 0);
    new FakeLoader(log, "addon", 0);
    ParameterTableLoader::DestroyAll();
    EXPECT_EQ(log.destroyed, (std::vector<std::string>{"object", "item", "addon"}));
    // A second call finds nothing left to delete.
    ParameterTableLoader::DestroyAll();
    EXPECT_EQ(log.destroyed.size(), 3u);

    ParameterTable t;
    t.SetParameter("Mass", "10");
    // Once the registry is emptied, no loader answers "object".
    EXPECT_FALSE(ParameterTableLoader::Dispatch("object", {"a", "b", "c"}, t));

    // A loader made afterwards starts a new registry.
    new FakeLoader(log, "object", 0);
    EXPECT_TRUE(ParameterTableLoader::Dispatch("object", {"a", "b", "c"}, t));
}

}  // namespace
