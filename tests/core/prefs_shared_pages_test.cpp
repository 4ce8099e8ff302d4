// A preferences file that several installations (program folders) share, every byte that holds
// something on the pages of its install and meta tables and of their indexes changed in turn, as a
// failing disk changes one: started in every order, each installation shows exactly its own players with
// their saved games (none, for one that holds nothing yet), none is left without its own while their
// rows are in the file, and none shows another's.

#include "support/prefs_fixture.h"
#include "support/prefs_shared_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

class PrefsSharedPagesTest : public Test::TPrefsFixture,
                             public testing::WithParamInterface<KV50::Test::TSharedHistory>
{
protected:
    // Every used byte of the pages of the table and its indexes changed in turn. Each byte has its second bit
    // flipped, which turns an id or a record's digit of one installation into another's (1 and 3, 0 and 2, 4
    // and 6); in the file of two installations, where a start order costs a third as much, also every bit of
    // it.
    void ChangeEveryByteOf(const std::string& table)
    {
        KV50::Test::TSharedFile file(tree, GetParam());
        const std::vector<uint8_t> flips =
            file.Count() == 2 ? std::vector<uint8_t>{0x02, 0xFF} : std::vector<uint8_t>{0x02};
        const std::string& written = file.Bytes();
        int pages = 0;
        for (const auto& [name, number] : file.Pages())
        {
            if (name.find(table) == std::string::npos) continue;
            ++pages;
            for (size_t at : KV50::Test::UsedBytesOfPage(written, file.PageSize(), number))
                for (uint8_t flip : flips)
                {
                    SCOPED_TRACE("page " + name + ", byte " + std::to_string(at % file.PageSize()) + " ^ " +
                                 std::to_string(flip));
                    std::string damaged = written;
                    damaged[at] = static_cast<char>(damaged[at] ^ flip);
                    if (!file.PlayInEveryOrder(damaged)) return;
                }
        }
        EXPECT_EQ(pages, 2) << "the table's page and its index's";
    }
};

TEST_P(PrefsSharedPagesTest, EveryByteOfTheInstallPagesChangedInTurnLeavesEachInstallationItsOwn)
{
    ChangeEveryByteOf("install");
}

TEST_P(PrefsSharedPagesTest, EveryByteOfTheMetaPagesChangedInTurnLeavesEachInstallationItsOwn)
{
    ChangeEveryByteOf("meta");
}

INSTANTIATE_TEST_SUITE_P(Files, PrefsSharedPagesTest, testing::ValuesIn(KV50::Test::SharedHistories()),
                         KV50::Test::HistoryName);

} // namespace
} // namespace KV50
