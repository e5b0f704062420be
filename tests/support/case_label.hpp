// Parameterised tests draw their cases from tables in which every case carries a label: it names the
// instantiated test, and the test file's PrintTo prints it for the parameter.
#pragma once

#include <gtest/gtest.h>

#include <string>

// The name generator for INSTANTIATE_TEST_SUITE_P over such a table.
struct CaseLabel {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.label;
    }
};
