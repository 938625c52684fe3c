// What a row of the short-name table asks of the three exports' answers, the
// same natively and under Wine. `Answers` is each host's own record of them.
#pragma once

#include <gtest/gtest.h>

#include "tests/cases/short_name_table.h"

namespace short_names {

template <typename Answers>
void ExpectAnswers(const Answers& answers, const Row& row) {
  EXPECT_EQ(answers.supported, row.supported) << "IsSupported";
  EXPECT_EQ(answers.info_result, row.info_result) << "GetPictureInfo";
  EXPECT_EQ(answers.picture_result, row.picture_result) << "GetPicture";
  if (row.info_result == 0) {
    EXPECT_EQ(answers.info_width, row.width) << "record";
    EXPECT_EQ(answers.info_height, row.height) << "record";
  }
  if (row.picture_result == 0) {
    EXPECT_EQ(answers.picture_width, row.width) << "header block";
    EXPECT_EQ(answers.picture_height, row.height) << "header block";
    EXPECT_EQ(answers.progress_calls, row.cells) << "progress calls";
  }
}

}  // namespace short_names
