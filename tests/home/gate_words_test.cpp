/*
 * Checks ParentalGate::NumberInWords on three-digit numbers in English and Chinese, one table row
 * per number, and that the language code "fr" gets the English words.
 */
#include <gtest/gtest.h>

#include "game/shell/parental_gate.h"

namespace {

TEST(ParentalGateWords, ThreeDigitNumbersInBothLanguages) {
  struct Case {
    int n;
    const char* en;
    const char* zh;
  };
  // The rows cover the joints: 509 needs 零 for its empty tens, 115 keeps the 一 before 十, and 120
  // ends without a units word.
  const Case cases[] = {
      {100, "one hundred", "一百"},
      {101, "one hundred one", "一百零一"},
      {110, "one hundred ten", "一百一十"},
      {115, "one hundred fifteen", "一百一十五"},
      {120, "one hundred twenty", "一百二十"},
      {427, "four hundred twenty-seven", "四百二十七"},
      {509, "five hundred nine", "五百零九"},
      {990, "nine hundred ninety", "九百九十"},
      {999, "nine hundred ninety-nine", "九百九十九"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParentalGate::NumberInWords(c.n, "en"), c.en) << c.n;
    EXPECT_EQ(ParentalGate::NumberInWords(c.n, "zh"), c.zh) << c.n;
  }
  EXPECT_EQ(ParentalGate::NumberInWords(427, "fr"), "four hundred twenty-seven") << "other languages read English";
}

}  // namespace
