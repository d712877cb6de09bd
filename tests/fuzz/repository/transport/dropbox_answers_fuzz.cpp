// The drop box's creation and deletion over controller answers from the
// input: its first four bytes are the size asked for (little-endian), the
// rest the exchanges (InputAnswers.h), a session first. Beside not
// crashing: a granted drop box is the size in whole 32 KiB units and has a
// slot; a refused one grants 0 with one of the creation's codes; a size the
// unit count cannot carry is refused before anything is asked; every
// creation request names "SECUPD" with the unit count of the size; the
// delete after a lost slot names no static partition.
#include "tests/fuzz/repository/transport/InputAnswers.h"
#include "repository/Catalogue.h"
#include "repository/secureTelmo.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32_t asked = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                           static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    resetTelmoCatalogue();
    fuzzanswers::InputAnswers answers(data + 4, size - 4);
    secureTelmo client(answers.host);
    answers.bind();
    client.BeginTelmoSession(1200);
    const bool session = client.session().active != 0;
    const size_t before = answers.exchanges();

    uint32_t granted = 12345;
    const bool created = client.CreateDropBox("SECUPD", asked, granted);
    const uint8_t code = client.getVRIMError();
    const size_t afterCreate = answers.exchanges();
    const uint64_t units = (static_cast<uint64_t>(asked) + DYNCHUNK_SZ - 1) / DYNCHUNK_SZ;
    if (created) {
        FUZZ_CHECK(session);
        FUZZ_CHECK(granted == units * DYNCHUNK_SZ && granted >= asked);
        FUZZ_CHECK(telmoPartInfo[dynPartSlot].attachMask != 0);
    } else {
        FUZZ_CHECK(granted == 0);
        FUZZ_CHECK(code == VRIM_NOTELMOSESS || code == VRIM_DYNPARTERR || code == VRIM_DYNPARTEXISTS ||
              code == VRIM_SIZEGT2GB || code == VRIM_INTERROR);
    }
    if (!session)
        FUZZ_CHECK(!created && code == VRIM_NOTELMOSESS);
    bool askedToCreate = false;
    // The dynamic bitmaps the controller has shown (answer bytes 9-10 of
    // the bitmap requests): the delete after a lost slot names nothing
    // else, so never a static partition.
    uint8_t shown[2] = {0, 0};
    for (size_t i = 0; i < answers.requests().size(); ++i) {
        const fuzzanswers::Request& r = answers.requests()[i];
        if (r[1] != 0xA2)
            continue;
        if (r[2] == SUB_PART_BITMAPS) {
            shown[0] |= answers.answers()[i][9];
            shown[1] |= answers.answers()[i][10];
        }
        if (i < before || i >= afterCreate)
            continue;
        if (r[2] == SUB_CREATE_DYNPART) {
            askedToCreate = true;
            FUZZ_CHECK(units <= 0xFFFF);
            FUZZ_CHECK(static_cast<uint64_t>(r[5] | r[6] << 8) == units);
            FUZZ_CHECK(std::memcmp(&r[7], "SECUPD", 6) == 0);
            FUZZ_CHECK(r[13] == USB_KEY);
        }
        if (r[2] == SUB_DELETE_DYNPART)
            FUZZ_CHECK((r[5] & ~shown[0]) == 0 && (r[6] & ~shown[1]) == 0);
    }
    if (session && (asked > MAXCHUNK_SZ || units > 0xFFFF))
        FUZZ_CHECK(!askedToCreate && code == VRIM_SIZEGT2GB);

    client.DeleteDropBox();
    FUZZ_CHECK(fuzzanswers::knownCode(client.getVRIMError()));
    FUZZ_CHECK(answers.exchanges() <= answers.bound(16));
    return 0;
}
