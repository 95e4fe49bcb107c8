// The hint a quiet player gets: how many Up presses, how often.
#include "QuietHint.h"

#include <gtest/gtest.h>

namespace {

TEST(QuietHint, SuggestsEnoughUpPressesWithRoomToSpare) {
    // A word whose loudest band reached -38 dB needs 38 dB; with 5 dB to
    // spare that is 43, three presses from 30.
    EXPECT_EQ(QuietHint::UpPresses(38.0f, 30.0f), 3);
    EXPECT_EQ(QuietHint::UpPresses(35.0f, 30.0f), 2);
    EXPECT_EQ(QuietHint::UpPresses(31.0f, 30.0f), 2);
    EXPECT_EQ(QuietHint::UpPresses(29.0f, 30.0f), 1) << "always at least one";
    EXPECT_EQ(QuietHint::UpPresses(69.0f, 55.0f), 3) << "never past 70 dB";
    EXPECT_EQ(QuietHint::UpPresses(69.0f, 65.0f), 1);
}

TEST(QuietHint, SaysHowManyTimesInWords) {
    EXPECT_EQ(QuietHint::Text(1), "Halkan hallak. Beszélj hangosabban, vagy nyomd meg egyszer a ↑ nyilat!");
    EXPECT_EQ(QuietHint::Text(2), "Halkan hallak. Beszélj hangosabban, vagy nyomd meg kétszer a ↑ nyilat!");
    EXPECT_NE(QuietHint::Text(13).find("tizenháromszor"), std::string::npos);
    for (int n = 1; n <= 13; ++n)
        for (int m = n + 1; m <= 13; ++m) EXPECT_NE(QuietHint::Text(n), QuietHint::Text(m)) << n << " " << m;
}

TEST(QuietHint, AtMostOnceEveryTenSecondsAndOnlyForNewWords) {
    QuietHint hint;
    EXPECT_EQ(hint.Update(0, 0.0f, 30.0f, 1000), "") << "nothing held back yet";
    EXPECT_EQ(hint.Update(1, 38.0f, 30.0f, 2000), QuietHint::Text(3));
    EXPECT_EQ(hint.Update(1, 38.0f, 30.0f, 2050), "") << "the same word again";
    EXPECT_EQ(hint.Update(2, 38.0f, 30.0f, 5000), "") << "a new one within 10 s";
    EXPECT_EQ(hint.Update(2, 38.0f, 30.0f, 13000), "") << "...is not answered later either";
    EXPECT_EQ(hint.Update(3, 36.0f, 35.0f, 13000), QuietHint::Text(2)) << "the next one after 10 s";
    // Capture restarted: the recogniser counts from 0 again.
    EXPECT_EQ(hint.Update(1, 40.0f, 35.0f, 30000), QuietHint::Text(2));
}

}  // namespace
