// Each stand-in library parses only its own part of the shared description;
// what it keeps must be exactly what a full parse would give it.
#include "sim/storelib/DescriptionText.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

const char MINE[] = "libstorelibir.so";

// What a full parse gives this library: every top-level member, and of
// "libraries" only its own.
json expectedFor(const std::string& text)
{
    json full = json::parse(text);
    if (full.contains("libraries") && full["libraries"].is_object())
        for (auto it = full["libraries"].begin(); it != full["libraries"].end();)
            it = it.key() == MINE ? std::next(it) : full["libraries"].erase(it);
    return full;
}

TEST(DescriptionText, KeepsOnlyTheOwnLibraryAndEveryTopLevelMember)
{
    const char* const cases[] = {
        R"({"libraries":{"libstorelib.so":{"controllers":[{"id":0}]},"libstorelibir.so":{"controllers":[{"id":1}]}}})",
        // Brackets, quotes and escapes inside another library's strings.
        R"({"libraries":{"libstorelib.so":{"x":"}]{[\"\\","y":["}",{"z":"\"{"}]},"libstorelibir.so":{"a":"b"}}})",
        R"( { "faults" : [ {"library":"libstorelib.so","result":5} ] ,
             "libraries" : { "libstorelibir-2.so" : [1, 2, {"k": null}] , "libstorelibir.so" : { "n" : -1.5e3 } } ,
             "note" : true } )",
        R"({"libraries":{"libstorelib.so":{}}})",
        R"({"libraries":{}})",
        R"({"libraries":[1,2]})",
        R"({})",
        R"({"libraries":{"libstorelibir.so":{"v":1},"libstorelibir.so":{"v":2}}})",
    };
    for (const char* text : cases) {
        const std::string cut = sim::ownPartOf(text, MINE);
        const json parsed = json::parse(cut, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << text << "\n -> " << cut;
        EXPECT_EQ(expectedFor(text), parsed) << text << "\n -> " << cut;
    }
}

TEST(DescriptionText, TextItCannotReadSafelyIsLeftToTheParser)
{
    const char* const cases[] = {
        R"({"libraries":{"libstorelib.so":{"x":"unterminated}}})",
        R"({"libraries":{"libstorelib.so":{"x":1}})",
        R"({"libraries":{"libstore\u006cib.so":{},"libstorelibir.so":{}}})",
        R"({"libraries":{"libstorelib.so" 1}})",
        R"({"a":1} trailing)",
        R"([1,2,3])",
        R"()",
        R"({"a":})",
    };
    for (const char* text : cases)
        EXPECT_EQ(text, sim::ownPartOf(text, MINE)) << text;
}

}  // namespace
