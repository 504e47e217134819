#include "who_categories.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrin {
namespace {

TEST(WhoCategory, ProgressionIsJudgedOnVslAndAStaticTrackIsImmotile) {
    struct Case {
        MotilityClass motilityClass;
        float VSL;
        WhoCategory expected;
    };
    const Case cases[] = {
        {MotilityClass::Rapid, 80.0f, WhoCategory::RapidProgressive},
        {MotilityClass::Low, 25.0f, WhoCategory::RapidProgressive}, // the limit is rapid
        {MotilityClass::Mid, 24.99f, WhoCategory::SlowProgressive},
        {MotilityClass::Low, 5.0f, WhoCategory::SlowProgressive}, // the limit is slow
        {MotilityClass::Low, 4.99f, WhoCategory::NonProgressive},
        {MotilityClass::Rapid, 0.0f, WhoCategory::NonProgressive}, // fast circles, no progress
        {MotilityClass::Low, std::nanf(""), WhoCategory::NonProgressive},
        {MotilityClass::Static, 0.0f, WhoCategory::Immotile},
        {MotilityClass::Static, 30.0f, WhoCategory::Immotile}, // the class decides, not VSL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(displayName(c.motilityClass)) + " " + std::to_string(c.VSL));
        EXPECT_EQ(whoCategory(c.motilityClass, c.VSL), c.expected);
    }
}

TEST(WhoCategory, NamesAreTheTableCodes) {
    EXPECT_STREQ(whoCategoryName(WhoCategory::RapidProgressive), "rapid_progressive");
    EXPECT_STREQ(whoCategoryName(WhoCategory::SlowProgressive), "slow_progressive");
    EXPECT_STREQ(whoCategoryName(WhoCategory::NonProgressive), "non_progressive");
    EXPECT_STREQ(whoCategoryName(WhoCategory::Immotile), "immotile");
}

Measurement measurementOf(const std::vector<std::pair<MotilityClass, float>>& tracks) {
    Measurement m;
    float label = 1;
    for (const auto& [motilityClass, VSL] : tracks) {
        TrackParameterRow row{};
        row[0] = label++;
        row[5] = VSL;
        m.trackParameters.push_back(row);
        m.trackClasses.push_back(motilityClass);
    }
    return m;
}

TEST(WhoSummary, CountsAndSharesOfEightTracks) {
    const Measurement m = measurementOf({{MotilityClass::Rapid, 60.0f},
                                         {MotilityClass::Mid, 30.0f},
                                         {MotilityClass::Mid, 12.0f},
                                         {MotilityClass::Low, 6.0f},
                                         {MotilityClass::Low, 2.0f},
                                         {MotilityClass::Static, 0.0f},
                                         {MotilityClass::Static, 0.0f},
                                         {MotilityClass::Static, 0.0f}});
    const WhoSummary s = whoSummaryOf(m);
    EXPECT_EQ(s.trackCount, 8);
    EXPECT_EQ(s.rapidProgressive, 2);
    EXPECT_EQ(s.slowProgressive, 2);
    EXPECT_EQ(s.nonProgressive, 1);
    EXPECT_EQ(s.immotile, 3);
    EXPECT_DOUBLE_EQ(s.rapidProgressivePercent, 25.0);
    EXPECT_DOUBLE_EQ(s.slowProgressivePercent, 25.0);
    EXPECT_DOUBLE_EQ(s.nonProgressivePercent, 12.5);
    EXPECT_DOUBLE_EQ(s.immotilePercent, 37.5);
}

TEST(WhoSummary, NoTracksHaveNoShares) {
    const WhoSummary s = whoSummaryOf(Measurement{});
    EXPECT_EQ(s.trackCount, 0);
    EXPECT_EQ(s.immotile, 0);
    EXPECT_TRUE(std::isnan(s.rapidProgressivePercent));
    EXPECT_TRUE(std::isnan(s.slowProgressivePercent));
    EXPECT_TRUE(std::isnan(s.nonProgressivePercent));
    EXPECT_TRUE(std::isnan(s.immotilePercent));
}

} // namespace
} // namespace kestrin
