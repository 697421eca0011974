/*
 * Checks how a simple type packs its class and width into one word, and how lists of such types
 * behave and print. The list tests append types one by one and read the text back: the last
 * element is the result after the arrow, those before it are arguments joined by stars. A width
 * out of range ends the process, so that check runs in a child.
 */
#include "core/data_type.h"

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using T = SimpleDataType;

TEST(SimpleDataType, PacksClassInHighHalfAndWidthInLowHalf) {
    // The class sits above bit 16 and the width below it: high half 8 with width 32 gives 0x80000
    // + 0x20 = 0x80020. Width 65535 fills the low half and leaves the class bits as they were.
    struct Case {
        T::type_t cls;
        int width;
        uint32_t word;
        const char* text;
    } cases[] = {
        {T::TYPE_BOOLEAN, 0, 0x10000, "boolean"},
        {T::TYPE_INTEGER, 0, 0x20000, "integer"},
        {T::TYPE_REAL, 0, 0x40000, "real"},
        {T::TYPE_WORD, 32, 0x80020, "word[32]"},
        {T::TYPE_WORD, 65535, 0x8FFFF, "word[65535]"},
        {T::TYPE_OBJECT, 0, 0x100000, "object"},
        {T::TYPE_ARRAY, 0, 0x200000, "unknown"},
    };
    for (const Case& c : cases) {
        T t(c.cls, c.width);
        EXPECT_EQ(t.get_word(), c.word) << c.text;
        EXPECT_EQ(t.to_string(), c.text);
    }
    // An array prints as "unknown" too, so the text alone does not tell an empty type; is_empty
    // does.
    EXPECT_EQ(T().to_string(), "unknown");
    EXPECT_TRUE(T().is_empty());
}

TEST(SimpleDataType, EqualityIsClassAndWidth) {
    EXPECT_EQ(T(T::TYPE_WORD, 8), T(T::TYPE_WORD, 8));
    EXPECT_NE(T(T::TYPE_WORD, 8), T(T::TYPE_WORD, 16));
    EXPECT_NE(T(T::TYPE_INTEGER, 0), T(T::TYPE_REAL, 0));
    T t(T::TYPE_REAL, 0);
    t.reset();
    EXPECT_EQ(t, T());
}

TEST(SimpleDataType, WidthThatDoesNotFitIsAUserError) {
    // 65536 is the first width that would need a bit of the class half, and -1 must be reported
    // with its sign.
    for (int width : {65536, 70000, -1}) {
        auto r = test::run_in_child([&] { T t(T::TYPE_WORD, width); });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "error : invalid word width " + std::to_string(width) +
                             " (the largest is 65535).\n");
    }
    EXPECT_TRUE(T::check_word_size(65535));
    EXPECT_FALSE(T::check_word_size(65536));
}

TEST(DataType, PrintsArgumentsThenResult) {
    DataType d;
    EXPECT_EQ(d.to_string(), "");
    d.add_type(T::TYPE_INTEGER, 0);
    EXPECT_EQ(d.to_string(), "integer");
    d.add_type(T::TYPE_REAL, 0);
    EXPECT_EQ(d.to_string(), "integer -> real");
    DataType f;
    f.add_type(T::TYPE_INTEGER, 0);
    f.add_type(T::TYPE_INTEGER, 0);
    f.add_type(T::TYPE_REAL, 0);
    EXPECT_EQ(f.to_string(), "integer * integer -> real");
    EXPECT_EQ(f.get_output_type(), T(T::TYPE_REAL, 0));

    DataType arr;
    arr.add_type(T::TYPE_ARRAY, 0);
    arr.add_type(T::TYPE_WORD, 32);
    arr.add_type(T::TYPE_WORD, 8);
    EXPECT_EQ(arr.to_string(), "unknown * word[32] -> word[8]");
}

TEST(DataType, ListOperations) {
    // An empty list has no last element, so its output type is the empty simple type.
    EXPECT_TRUE(DataType().get_output_type().is_empty());
    EXPECT_EQ(DataType(), DataType());
    EXPECT_NE(DataType(T::TYPE_WORD, 8), DataType(T::TYPE_WORD, 16));

    DataType ir;  // integer -> real differs from real -> real
    ir.add_type(T::TYPE_INTEGER, 0);
    ir.add_type(T::TYPE_REAL, 0);
    DataType rr;
    rr.add_type(T::TYPE_REAL, 0);
    rr.add_type(T::TYPE_REAL, 0);
    EXPECT_NE(ir, rr);

    DataType three;  // add_type(other) appends only its first element
    three.add_type(T::TYPE_BOOLEAN, 0);
    three.add_type(T::TYPE_REAL, 0);
    three.add_type(T::TYPE_INTEGER, 0);
    DataType d(T::TYPE_OBJECT, 0);
    d.add_type(three);
    EXPECT_EQ(d.to_string(), "object -> boolean");

    DataType copy = d;  // copies are independent values
    // set_type replaces the whole list: the copy goes from two elements to one while d keeps both.
    copy.set_type(T::TYPE_INTEGER, 0);
    EXPECT_EQ(copy.to_string(), "integer");
    EXPECT_EQ(d.size(), 2u);
    d.reset();
    EXPECT_EQ(d.size(), 0u);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
