// The manifest texts byte for byte: the controller checks a digest over
// exactly these bytes.
#include "tests/repository/TelmoRig.h"
#include "repository/CopyQueue.h"
#include "repository/Md5Wrapper.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

namespace {

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TELMO_Update>\n";
// The blank line at the end belongs to the manifest. Dropping the second newline would change the
// bytes that are digested.
const std::string kFoot = "</TELMO_Update>\n\n";
// The builder copies the entry's hash as given: the source files named in the table are not
// created here, and the SHA1 row prints this same text unchanged.
const std::string kHash = "0123456789abcdef0123456789abcdef";

// Builds an entry in one expression so that the tables below stay readable. The defaults suit the
// modes that carry no hash.
cfgEntry entry(uint32_t order, exmlMode mode, std::string source, std::string destination, std::string hash = "",
               uint32_t algorithm = HASH_MD5)
{
    cfgEntry e;
    e.order = order;
    e.mode = mode;
    e.source = std::move(source);
    e.destination = std::move(destination);
    e.hash = std::move(hash);
    e.hashAlgorithm = algorithm;
    return e;
}

// Joins header, one entry and footer in the order a manifest needs. The EXPECT_TRUE records a
// refused entry but still returns the text, so the caller's comparison shows what was written.
std::string transfer(const cfgEntry& e, bool inDropBox = false)
{
    std::ostringstream out;
    AddCfgHdr(&out);
    EXPECT_TRUE(AddCfgEntry(&out, e, inDropBox));
    AddCfgFtr(&out);
    return out.str();
}

// The expected texts are literal, because the modes differ in where they break lines and a shared
// template would hide that. An unknown algorithm, or a delete without a destination, leaves the
// Algorithm element out. The change-log mode closes the element right after the hash.
TEST(Manifest, TransferEntryOfEveryMode)
{
    telmotest::Rig rig;
    // Made for its effect on the log: it has to exist before the first manifest is built, or the
    // header and footer lines checked at the end would have nowhere to go.
    secureTelmo logOpener(rig.host);
    struct Case {
        const char* name;
        cfgEntry e;
        // Chooses what a copy names as its Source. When true it is the entry's own source, such as
        // FileChunk0. When false it is the destination after its first slash, so
        // tlm022/7/current/fw.bin gives 7/current/fw.bin, and "plain", having no slash, is used
        // whole.
        bool inDropBox;
        std::string element;
    } table[] = {
        {"file copy", entry(3, filecopy, "/pkg/fw.bin", "tlm022/7/current/fw.bin", kHash), false,
         "\t<File order=\"3\"><Hash>" + kHash +
             "</Hash><Source>7/current/fw.bin</Source><Destination>tlm022/7/current/fw.bin</Destination>"
             "<Mode>filecopy</Mode><Algorithm>MD5</Algorithm>\n</File>\n"},
        {"chunk", entry(0, filecopy, "FileChunk0", "tlm022/7/current/big.bin", kHash), true,
         "\t<File order=\"0\"><Hash>" + kHash +
             "</Hash><Source>FileChunk0</Source><Destination>tlm022/7/current/big.bin</Destination>"
             "<Mode>filecopy</Mode><Algorithm>MD5</Algorithm>\n</File>\n"},
        {"copy without slash", entry(1, filecopy, "a", "plain", kHash, HASH_SHA1), false,
         "\t<File order=\"1\"><Hash>" + kHash +
             "</Hash><Source>plain</Source><Destination>plain</Destination><Mode>filecopy</Mode>"
             "<Algorithm>SHA1</Algorithm>\n</File>\n"},
        {"append", entry(2, fileappend, "FileChunk1", "tlm022/7/current/big.bin", kHash), true,
         "\t<File order=\"2\"><Hash>" + kHash +
             "</Hash><Source>FileChunk1</Source><Destination>tlm022/7/current/big.bin</Destination>"
             "<Mode>fileappend</Mode><Algorithm>MD5</Algorithm>\n</File>\n"},
        {"move", entry(4, filemove, "tlm022/7/current/a", "tlm022/7/previous/a"), false,
         "\t<File order=\"4\"><Hash></Hash><SourceTELMO>tlm022/7/current/a</SourceTELMO>\n"
         "<Destination>tlm022/7/previous/a</Destination>\n<Mode>filemove</Mode>\n<Algorithm>MD5</Algorithm>\n"
         "</File>\n"},
        {"dir move", entry(5, dirmove, "tlm022/7/a", "tlm022/7/b"), false,
         "\t<File order=\"5\"><Hash></Hash><SourceTELMO>tlm022/7/a</SourceTELMO>\n"
         "<Destination>tlm022/7/b</Destination><Mode>dirmove</Mode>\n<Algorithm>MD5</Algorithm>\n</File>\n"},
        {"delete", entry(6, filedelete, "", "tlm022/7/previous/a"), false,
         "\t<File order=\"6\"><Hash></Hash><Destination>tlm022/7/previous/a</Destination>\n"
         "<Mode>filedelete</Mode>\n<Algorithm>MD5</Algorithm>\n</File>\n"},
        {"delete without destination", entry(7, filedelete, "", ""), false,
         "\t<File order=\"7\"><Hash></Hash><Destination></Destination>\n<Mode>filedelete</Mode>\n</File>\n"},
        {"dir delete", entry(8, dirdelete, "tlm022/7/old", ""), false,
         "\t<File order=\"8\"><Hash></Hash><Destination>tlm022/7/old</Destination>\n<Mode>dirdelete</Mode>\n"
         "<Algorithm>MD5</Algorithm>\n</File>\n"},
        {"dir make", entry(9, dirmake, "", "tlm022/7/current"), false,
         "\t<File order=\"9\"><Hash></Hash><Destination>tlm022/7/current</Destination><Mode>dirmake</Mode>\n"
         "<Algorithm>MD5</Algorithm>\n</File>\n"},
        {"ssib", entry(10, ssib, "/a/b/c.bin", "", kHash), false,
         "\t<File order=\"10\"><Hash>" + kHash +
             "</Hash><Source>c.bin</Source>\n<Mode>ssib</Mode>\n<Algorithm>MD5</Algorithm>\n</File>\n"},
        {"ssib named after its last slash only", entry(14, ssib, "C:\\pkg/sub\\c.bin", "", kHash), false,
         "\t<File order=\"14\"><Hash>" + kHash +
             "</Hash><Source>sub\\c.bin</Source>\n<Mode>ssib</Mode>\n<Algorithm>MD5</Algorithm>\n</File>\n"},
        {"ssib without slash", entry(15, ssib, "c.bin", "", kHash), false,
         "\t<File order=\"15\"><Hash>" + kHash +
             "</Hash><Source>c.bin</Source>\n<Mode>ssib</Mode>\n<Algorithm>MD5</Algorithm>\n</File>\n"},
        {"change-log mode", entry(11, twl_update_records, "input.xml", ""), false,
         "\t<File order=\"11\"><Hash></Hash></File>\n"},
        {"unknown algorithm", entry(12, dirmake, "", "tlm022/x", "", 7), false,
         "\t<File order=\"12\"><Hash></Hash><Destination>tlm022/x</Destination><Mode>dirmake</Mode>\n</File>\n"},
        {"names needing escapes", entry(13, filecopy, "/p/a&b.bin", "tlm022/7/current/a&b<1>\".bin", kHash), false,
         "\t<File order=\"13\"><Hash>" + kHash +
             "</Hash><Source>7/current/a&amp;b&lt;1&gt;&quot;.bin</Source>"
             "<Destination>tlm022/7/current/a&amp;b&lt;1&gt;&quot;.bin</Destination>"
             "<Mode>filecopy</Mode><Algorithm>MD5</Algorithm>\n</File>\n"},
    };
    // Compares the whole document at once, so a stray tab or newline in header, element or footer
    // fails the row that is named.
    for (const Case& c : table)
        EXPECT_EQ(kHead + c.element + kFoot, transfer(c.e, c.inDropBox)) << c.name;
    EXPECT_TRUE(rig.logHas("Adding the config file header"));
    EXPECT_TRUE(rig.logHas("Adding the config file footer"));
}

// Covers the requests that ask for or update records. Here the File element is opened and closed
// on lines of its own, and the body between them depends on the mode.
TEST(Manifest, RequestEntryOfEveryMode)
{
    telmotest::Rig rig;
    rig.package.write("package.xml", "<SoftwareComponent/>\n");
    md5wrapper md5;
    // The relative name has to resolve to the file just written, so the test relies on the package
    // directory being the current one. Computing the digest keeps the expectation tied to the
    // file's content.
    const std::string pkgHash = md5.getHashFromFile("package.xml");
    const std::string md5Line = "\t\t<Algorithm>MD5</Algorithm>\n";
    struct Case {
        exmlMode mode;
        uint32_t algorithm;
        // The text between the File tags. Mode 0 is written as twl_query_current_records, and
        // algorithm 5, being unknown, gives no Algorithm line.
        std::string body;
    } table[] = {
        {twl_update_records, HASH_MD5,
         "\t\t\t\t<Mode>twl_update_records</Mode>\n\t\t\t\t<Source>input.xml</Source>\n" + md5Line},
        {twl_update_entire_inventory, HASH_MD5,
         "\t\t<Hash>" + kHash + "</Hash>\n\t\t<Source>inv.xml</Source>\n"
                                "\t\t<Mode>twl_update_entire_inventory</Mode>\n" + md5Line},
        {twl_query_current_records, HASH_MD5, "\t\t\t\t<Mode>twl_query_current_records</Mode>\n" + md5Line},
        {twl_query_history_records, HASH_SHA1,
         "\t\t\t\t<Mode>twl_query_history_records</Mode>\n\t\t<Algorithm>SHA1</Algorithm>\n"},
        {twl_query_event_records, 5, "\t\t\t\t<Mode>twl_query_event_records</Mode>\n"},
        {twl_query_dependency, HASH_MD5,
         "\t\t<Source>package.xml</Source>\n\t\t<Hash>" + pkgHash + "</Hash>\n"
                                                                    "\t\t<Mode>twl_query_dependency</Mode>\n" + md5Line},
        {static_cast<exmlMode>(0), HASH_MD5, "\t\t\t\t<Mode>twl_query_current_records</Mode>\n" + md5Line},
    };
    for (const Case& c : table) {
        std::ostringstream out;
        // Every row passes the same source and hash, so the table also shows which modes ignore
        // them: inv.xml and the given hash turn up in the entire-inventory request alone, while
        // two others name a fixed file.
        EXPECT_TRUE(CreateTWLConfigFile(&out, {entry(1, c.mode, "inv.xml", "", kHash, c.algorithm)}));
        EXPECT_EQ(kHead + "\t<File order=\"1\">\n" + c.body + "\t</File>\n" + kFoot, out.str()) << c.mode;
    }
    // Without a readable package description the digest is "-1".
    std::remove("package.xml");
    std::ostringstream out;
    // The entry's own hash is empty here, so the "-1" can come only from the attempt to digest the
    // file.
    CreateTWLConfigFile(&out, {entry(1, twl_query_dependency, "", "")});
    EXPECT_NE(std::string::npos, out.str().find("\t\t<Hash>-1</Hash>\n"));
}

} // namespace
