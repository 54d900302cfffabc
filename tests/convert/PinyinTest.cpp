#include "convert/Pinyin.h"
#include "common/Namespaces.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {} // namespace

TEST(GetPYHeadChars, InitialsOfNamesAndMixedText) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"张三李四", u"ZSLS"},
        {u"合同编号", u"HTBH"},
        {u"张三abc-12", u"ZSabc12"},
        {u"鑫", u" "},       // second-level character
        {u"（张）", u" Z "}, // full-width parentheses
        {u"", u""},
        {u"A b_C!", u"AbC"},
        {u"张😀三", u"ZS"}, // not in GBK: dropped like any other unmapped symbol
        {u"é张", u" Z"},   // in GBK, but outside the first level
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(GetPYHeadChars(S(text)), S(expected)) << S(text).toStdString();
}

TEST(GetPYHeadChars, FirstAndLastCharacterOfEveryLetter) {
    // The first and the last first-level character of each initial's code range.
    EXPECT_EQ(GetPYHeadChars(S(u"啊芭擦搭蛾发噶哈击喀垃妈拿哦啪期然撒塌挖昔压匝")),
              QStringLiteral(u"ABCDEFGHJKLMNOPQRSTWXYZ"));
    EXPECT_EQ(GetPYHeadChars(S(u"澳怖错堕贰咐过祸骏阔络穆诺沤瀑群弱所唾误迅孕座")),
              QStringLiteral(u"ABCDEFGHJKLMNOPQRSTWXYZ"));
    EXPECT_EQ(GetPYHeadChars(S(u"盃")), QStringLiteral(u" ")) << "just below the first range";
    EXPECT_EQ(GetPYHeadChar(0xD7, 0xFA), QChar(u' ')) << "just above the last range";
    EXPECT_EQ(GetPYHeadChar(0xB0, 0xA1), QChar(u'A'));
}
