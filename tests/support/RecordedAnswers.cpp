#include "tests/support/RecordedAnswers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::string RecordedAnswer(const std::string& name, const std::string& discId) {
    std::ifstream in(std::string(VOZODAZ_LOOKUP_ANSWERS) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "no recorded answer " << name;
    std::stringstream text;
    text << in.rdbuf();
    std::string answer = text.str();
    const std::string mark = "@DISCID@";
    for (size_t at = answer.find(mark); at != std::string::npos; at = answer.find(mark, at)) {
        answer.replace(at, mark.size(), discId);
        at += discId.size();
    }
    return answer;
}

std::string AskedDiscId(const std::string& target) {
    const std::string prefix = "/ws/2/discid/";
    if (target.rfind(prefix, 0) != 0)
        return {};
    return target.substr(prefix.size(), target.find('?') - prefix.size());
}
