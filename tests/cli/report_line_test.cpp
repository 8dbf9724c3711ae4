// Report lines: valid JSON whatever bytes a path holds.
#include "report_file.h"

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
    const char* input;
    const char* json; // the input field as written
    bool escaped;
};

class ReportLine : public testing::TestWithParam<EscapeCase> {};

TEST_P(ReportLine, KeepsUtf8AndEscapesEveryOtherByte)
{
    const std::string line = reportLine({GetParam().input, "", "failed", "", 0, 0, "0/1", std::nullopt, {}});
    EXPECT_EQ(line.rfind(std::string("{\"input\":") + GetParam().json + ",\"output\":null,", 0), 0u) << line;
    EXPECT_EQ(line.find(",\"escaped\":{\"as\":\"surrogateescape\",\"fields\":[\"input\"]}}\n") != std::string::npos,
              GetParam().escaped)
        << line;
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1); // one line, whatever the name holds
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportLine,
    testing::Values(EscapeCase{"plain.mid", R"("plain.mid")", false},
                    EscapeCase{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5.mid",
                               "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5.mid\"", false},
                    EscapeCase{"a\"b\\c\nd\te\x01", R"("a\"b\\c\u000ad\u0009e\u0001")", false},
                    EscapeCase{"caf\xe9.mid", R"("caf\udce9.mid")", true},
                    // An overlong "/", a UTF-16 surrogate, a code point past U+10FFFF, a cut sequence.
                    EscapeCase{"\xc0\xaf", R"("\udcc0\udcaf")", true},
                    EscapeCase{"\xed\xa0\x80", R"("\udced\udca0\udc80")", true},
                    EscapeCase{"\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")", true},
                    EscapeCase{"x\xe2\x82", R"("x\udce2\udc82")", true}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
