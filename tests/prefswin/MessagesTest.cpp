// The preference message codes: each is its four characters read big-endian,
// and no two are equal.
#include <gtest/gtest.h>

#include <set>

#include "prefs/PrefsMessages.h"

namespace {

// One message code stated three ways, so the constant is checked against both a number and its
// characters, which are written independently of it.
struct Code {
    uint32 value;
    const char* chars;
    uint32 expected;
};

// Only codes listed here are checked, for spelling and for uniqueness alike, so a new message code
// needs a row of its own.
constexpr Code kCodes[] = {
    {DEFAULTS_MSG, "DFLT", 0x44464C54},
    {ASCEND_MSG, "aslm", 0x61736C6D},
    {DESCEND_MSG, "dslm", 0x64736C6D},
    {LOCK_MSG, "lckm", 0x6C636B6D},
    {RESPONSE_MSG, "rslm", 0x72736C6D},
    {DAMP_MSG, "dpsm", 0x6470736D},
    {GAIN_MSG, "gslm", 0x67736C6D},
    {BACK_NAME_MSG, "bfnm", 0x62666E6D},
    {BACK_SELECT_MSG, "bsbm", 0x6273626D},
    {BACK_CHOSEN_MSG, "bfsm", 0x6266736D},
    {FRONT_NAME_MSG, "ffnm", 0x66666E6D},
    {FRONT_SELECT_MSG, "fsbm", 0x6673626D},
    {FRONT_CHOSEN_MSG, "ffsm", 0x6666736D},
    {COLOR_SELECT_MSG, "cbtm", 0x6362746D},
    {DEFAULT_BACK_MSG, "dbcm", 0x6462636D},
    {DEFAULT_FRONT_MSG, "dfcm", 0x6466636D},
    {WHITE_TRANSPARENT_MSG, "wtcm", 0x7774636D},
    {NEEDLE_COLOR_MSG, "ncsl", 0x6E63736C},
    {COLOR_CLOSED_MSG, "nccl", 0x6E63636C},
    {PREFS_REFRESH_MSG, "prfr", 0x70726672},
};

TEST(PrefsMessagesTest, EachCodeIsItsFourCharactersAndNoTwoAreEqual) {
    std::set<uint32> seen;
    for (const Code& code : kCodes) {
        SCOPED_TRACE(code.chars);
        EXPECT_EQ(code.value, code.expected);
        uint32 read = 0;
        for (int i = 0; i < 4; ++i) {
            // The first character ends up in the top byte: "DFLT" grows from 0x44 to 0x4446,
            // 0x44464C and 0x44464C54. The uint8 cast stops a char with its high bit set from
            // sign-extending over the bytes already read.
            read = (read << 8) | uint8(code.chars[i]);
        }
        EXPECT_EQ(code.value, read);
        // insert() reports false in second when the value is already in the set, so the later of
        // two equal codes fails, under its own trace.
        EXPECT_TRUE(seen.insert(code.value).second) << "duplicate";
    }
    // The meter's own code must not collide with these either.
    EXPECT_FALSE(seen.count(0x76757066));  // 'vupf'
}

// The slider labels on the Performance tab begin with these texts, followed by the value in
// parentheses, so a changed wording breaks the label checks there too.
TEST(PrefsMessagesTest, LabelTextsAndTheFillColour) {
    EXPECT_STREQ(ASCEND_LABEL, "Needle Rise Velocity");
    EXPECT_STREQ(DESCEND_LABEL, "Needle Fall Velocity");
    EXPECT_STREQ(LOCK_LABEL, "Lock Needle Velocities");
    EXPECT_STREQ(RESPONSE_LABEL, "Responsiveness");
    EXPECT_STREQ(DAMP_LABEL, "Dampening");
    EXPECT_STREQ(GAIN_LABEL, "Gain");
    EXPECT_EQ(slider_fill_color.red, 50);
    EXPECT_EQ(slider_fill_color.green, 150);
    EXPECT_EQ(slider_fill_color.blue, 255);
    EXPECT_EQ(slider_fill_color.alpha, 0);
}

}  // namespace
