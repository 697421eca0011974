/*
 * Checks command-line parsing, option registration and help output. The parsing tests pass
 * arguments through parse(), which builds an argv array, then read values back with the typed
 * getters. Rejected arguments reach record_error, which stores them in the global reported, so
 * that record has to be cleared before each check that reads it. The help tests print into a
 * memory stream and compare the complete text, spacing included.
 */
#include "core/option_parser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

// The last report of the parser's error callback.
struct Reported {
    // Counts reports, so a test can tell a single report from none or several.
    int calls = 0;
    std::string name, value;
};
// Shared by the handler and the tests. make_parser() clears it; a test that builds its own parser
// and reads this record resets it by hand.
Reported reported;

// Copies both strings, so the record stays valid after the parser has moved on. Neither pointer
// may be null; an absent value arrives as an empty string.
void record_error(const char* name, const char* value) {
    ++reported.calls;
    reported.name = name;
    reported.value = value;
}

// A parser with one option of each type and the recording error handler.
OptionParser make_parser() {
    OptionParser p;
    p.add_option("x", OPT_BOOL, "a bool");
    p.add_option("sl", OPT_INT, "an int");
    p.add_option("name", OPT_STRING, "a string");
    p.add_option("f", OPT_FLAG, "a flag");
    p.add_option("tsolver", OPT_LIST, "a list");
    p.set_error_handler(record_error);
    // Drops what an earlier case recorded, so the checks for exactly one call hold in loops that
    // make a new parser each time.
    reported = Reported();
    return p;
}

// The first entry stands for the program name, which is not parsed as an argument. The argv
// pointers refer to the strings in args, which live until the call returns. Without a rest list,
// plain arguments go to a local one and are discarded.
bool parse(OptionParser& p, std::vector<std::string> args, std::vector<std::string>* rest = nullptr) {
    std::vector<const char*> argv{"prog"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::vector<std::string> own;
    return p.parse_args(static_cast<int>(argv.size()), argv.data(), rest ? *rest : own);
}

TEST(OptionParser, AcceptsValuesThatFitTheType) {
    OptionParser p = make_parser();
    ASSERT_TRUE(parse(p, {"-x", "-sl=12", "-name=a=b", "-f", "-tsolver=la", "-tsolver=euf"}));
    bool b = false;
    int i = 0;
    std::string s;
    // Starts with an old entry to show that the getter replaces the list's contents instead of
    // appending to them.
    std::vector<std::string> l{"old"};
    EXPECT_TRUE(p.get_bool_option("x", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(p.get_int_option("sl", &i));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(p.get_str_option("name", &s));
    EXPECT_EQ(s, "a=b");  // only the first '=' splits
    EXPECT_TRUE(p.get_flag_option("f"));
    EXPECT_TRUE(p.get_list_option("tsolver", &l));
    EXPECT_EQ(l, (std::vector<std::string>{"la", "euf"}));
    EXPECT_EQ(reported.calls, 0);

    // Parses again with the same parser, so the stored values from the first call must give way: x
    // goes from true to false and sl from 12 to 7.
    ASSERT_TRUE(parse(p, {"-no_x", "-sl=7", "-name=c"}));  // later values overwrite
    EXPECT_TRUE(p.get_bool_option("x", &b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(p.get_int_option("sl", &i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(p.get_str_option("name", &s));
    EXPECT_EQ(s, "c");

    // An option of a type outside the five accepts any form.
    p.add_option("odd", static_cast<OptionType>(9), "");
    // Uses both the no_ prefix and a value, a combination that a flag or a bool would refuse.
    ASSERT_TRUE(parse(p, {"-no_odd=zz"}));
    EXPECT_TRUE(p.get_flag_option("odd"));
}

// Leading zeros are accepted, and 2147483647 is the last value that fits; the rejection table
// below starts one higher.
TEST(OptionParser, IntegerValuesUpToTheLargestInt32) {
    const struct {
        const char* arg;
        int expected;
    } cases[] = {{"-sl=0", 0}, {"-sl=007", 7}, {"-sl=2147483647", INT32_MAX}};
    for (const auto& c : cases) {
        OptionParser p = make_parser();
        ASSERT_TRUE(parse(p, {c.arg})) << c.arg;
        // No case expects -5, so a getter that leaves the output alone would be noticed.
        int v = -5;
        EXPECT_TRUE(p.get_int_option("sl", &v));
        EXPECT_EQ(v, c.expected) << c.arg;
    }
}

// For a known option the handler gets the bare name, without the dash and no_, plus the value
// text: -no_sl=3 reports sl and 3. For an unknown one it gets the whole argument as the name and
// an empty value, so -zzz=4 is not split.
TEST(OptionParser, RejectsArgumentsThatDoNotFit) {
    // Argument, then the name and value the error handler receives.
    const struct {
        const char* arg;
        const char* name;
        const char* value;
    } cases[] = {
        {"-x=1", "x", "1"},          {"-sl=-1", "sl", "-1"},     {"-sl=+3", "sl", "+3"},
        {"-sl=1e3", "sl", "1e3"},    {"-sl=", "sl", ""},         {"-sl", "sl", ""},
        {"-no_sl=3", "sl", "3"},     {"-name", "name", ""},      {"-no_name=v", "name", "v"},
        {"-f=1", "f", "1"},          {"-no_f", "f", ""},         {"-tsolver=", "tsolver", ""},
        {"-no_tsolver=la", "tsolver", "la"},
        {"-", "-", ""},              {"-no_", "-no_", ""},       {"-zzz=4", "-zzz=4", ""},
        {"-X", "-X", ""},  // names are case-sensitive
        // Beyond the largest int32: not the number given.
        {"-sl=2147483648", "sl", "2147483648"},
        {"-sl=99999999999999999999999", "sl", "99999999999999999999999"},
        // "=" gives a value, also an empty one, to an option that takes none.
        {"-x=", "x", ""},            {"-no_x=", "x", ""},        {"-f=", "f", ""},
    };
    for (const auto& c : cases) {
        OptionParser p = make_parser();
        std::vector<std::string> rest;
        // The two extra arguments are valid by themselves. They would set f and fill rest if
        // parsing went on after the bad one.
        EXPECT_FALSE(parse(p, {c.arg, "-f", "later"}, &rest)) << c.arg;
        EXPECT_EQ(reported.calls, 1) << c.arg;
        EXPECT_EQ(reported.name, c.name) << c.arg;
        EXPECT_EQ(reported.value, c.value) << c.arg;
        // Parsing stopped at the bad argument.
        EXPECT_TRUE(rest.empty()) << c.arg;
        EXPECT_FALSE(p.get_flag_option("f")) << c.arg;
    }
}

TEST(OptionParser, StopsAtTheFirstBadArgumentAndKeepsEarlierValues) {
    OptionParser p = make_parser();
    std::vector<std::string> rest;
    // Values are stored as parsing goes along and are not rolled back: in.smt and sl=3 come before
    // -bad and survive, while -f and out are never reached.
    EXPECT_FALSE(parse(p, {"in.smt", "-sl=3", "-bad", "-f", "out"}, &rest));
    int v = 0;
    EXPECT_TRUE(p.get_int_option("sl", &v));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(p.get_flag_option("f"));
    EXPECT_EQ(rest, std::vector<std::string>{"in.smt"});

    // Without a handler the result alone reports the failure.
    OptionParser quiet;
    quiet.add_option("f", OPT_FLAG, "");
    reported = Reported();
    EXPECT_FALSE(parse(quiet, {"-g"}));
    EXPECT_EQ(reported.calls, 0);
}

TEST(OptionParser, PlainArgumentsGoToTheRestList) {
    OptionParser p = make_parser();
    std::vector<std::string> rest;
    // An empty string and a word equal to an option name are plain arguments too. They keep their
    // order, and options may stand between them.
    ASSERT_TRUE(parse(p, {"input.smt", "", "-f", "+x", "x", "-sl=2"}, &rest));
    EXPECT_EQ(rest, (std::vector<std::string>{"input.smt", "", "+x", "x"}));
    EXPECT_TRUE(p.get_flag_option("f"));
    EXPECT_FALSE(p.get_flag_option("x"));  // +x is plain without the plus style
}

TEST(OptionParser, PlusStyleDecidesPolarityByTheFirstCharacter) {
    OptionParser p = make_parser();
    p.plus_style = 1;
    bool b = false;
    // In this style + means true and - means false, so -x now clears the option that it sets in
    // the default style.
    ASSERT_TRUE(parse(p, {"+x"}));
    EXPECT_TRUE(p.get_bool_option("x", &b) && b);
    ASSERT_TRUE(parse(p, {"-x"}));
    EXPECT_TRUE(p.get_bool_option("x", &b));
    EXPECT_FALSE(b);
    ASSERT_TRUE(parse(p, {"+no_x"}));  // the prefix is dropped but changes nothing
    EXPECT_TRUE(p.get_bool_option("x", &b) && b);
    ASSERT_TRUE(parse(p, {"+sl=4", "+f"}));
    int v = 0;
    EXPECT_TRUE(p.get_int_option("sl", &v));
    EXPECT_EQ(v, 4);
    // Here the minus sign negates, and an int option cannot be negated, just as -no_sl=3 is
    // refused in the default style.
    EXPECT_FALSE(parse(p, {"-sl=5"}));  // negated
    EXPECT_EQ(reported.name, "sl");
    EXPECT_EQ(reported.value, "5");
}

TEST(OptionParser, RegistrationLookupsAndHelp) {
    OptionParser p;
    EXPECT_TRUE(p.add_option("a", OPT_INT, "first"));
    EXPECT_TRUE(p.add_option("b", OPT_LIST, "second"));
    // A second registration under the same key fails and changes nothing: type and help text
    // remain those of the first.
    EXPECT_FALSE(p.add_option("a", OPT_BOOL, "again"));
    EXPECT_EQ(p.num_registered, 2);
    EXPECT_EQ(p.options.at("a").index, 1);
    EXPECT_EQ(p.options.at("a").type, OPT_INT);
    EXPECT_EQ(p.get_option_help("a"), "first");

    OptionType t = OPT_FLAG;
    EXPECT_TRUE(p.has_option("b", &t));
    EXPECT_EQ(t, OPT_LIST);
    EXPECT_TRUE(p.has_option("b"));
    // Resets t to a value other than the last result, so the check below shows that a failed
    // lookup does not write to it.
    t = OPT_FLAG;
    EXPECT_FALSE(p.has_option("c", &t));
    EXPECT_EQ(t, OPT_FLAG);

    // Registered but not given: no value, output untouched.
    int v = 42;
    std::vector<std::string> l{"keep"};
    EXPECT_FALSE(p.get_int_option("a", &v));
    EXPECT_EQ(v, 42);
    EXPECT_FALSE(p.get_list_option("b", &l));
    EXPECT_EQ(l, std::vector<std::string>{"keep"});
    EXPECT_FALSE(p.get_flag_option("a"));
    EXPECT_FALSE(p.get_flag_option("nope"));
    EXPECT_EQ(p.get_option_help("nope"), "");

    EXPECT_TRUE(p.set_option_help("a", "changed"));
    EXPECT_EQ(p.get_option_help("a"), "changed");
    EXPECT_FALSE(p.set_option_help("nope", "x"));

    EXPECT_TRUE(p.del_option("a"));
    EXPECT_FALSE(p.del_option("a"));
    // Indexes start at 1 and are not reused. Deleting a leaves b at 2, and c gets 3 because
    // num_registered still counts the deleted entry.
    EXPECT_TRUE(p.add_option("c", OPT_FLAG, ""));
    EXPECT_EQ(p.options.at("b").index, 2);  // not renumbered
    EXPECT_EQ(p.options.at("c").index, 3);
    EXPECT_EQ(p.num_registered, 3);
}

TEST(OptionParser, KeyAndStoredNameMayDiffer) {
    OptionParser p;
    // The first argument is the key for the getters, the second the name matched on the command
    // line.
    p.add_option("key", "shown", OPT_INT, "");
    p.set_error_handler(record_error);
    reported = Reported();
    ASSERT_TRUE(parse(p, {"-shown=5"}));
    int v = 0;
    EXPECT_TRUE(p.get_int_option("key", &v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(p.get_int_option("shown", &v));
    // The key is not accepted as an argument when the stored name differs, so it is reported like
    // any unknown option.
    EXPECT_FALSE(parse(p, {"-key=1"}));
    EXPECT_EQ(reported.name, "-key=1");
}

// Text within the limit comes back unchanged, while each wrapped word keeps a space after it. That
// space can exceed the limit: "abcdefgh " is 9 wide for a limit of 8. Every newline ends a line,
// so a final one leaves an empty last entry.
TEST(WrapHelpText, CutsAtLineEndsAndSpaces) {
    using L = std::vector<std::string>;
    EXPECT_EQ(wrap_help_text("short", 10), L{"short"});
    EXPECT_EQ(wrap_help_text("", 10), L{""});
    EXPECT_EQ(wrap_help_text("exactly10!", 10), L{"exactly10!"});
    EXPECT_EQ(wrap_help_text("a\nb\n", 10), (L{"a", "b", ""}));
    EXPECT_EQ(wrap_help_text("aaa bbb ccc", 8), (L{"aaa bbb ", "ccc "}));
    // Leading spaces are dropped and runs of spaces shrink to one when a line is wrapped.
    EXPECT_EQ(wrap_help_text("  aaa   bbb  ccc  ", 8), (L{"aaa bbb ", "ccc "}));
    // A first word as wide as the limit is preceded by an empty line.
    EXPECT_EQ(wrap_help_text("abcdefgh ij", 8), (L{"", "abcdefgh ", "ij "}));
    // Lines are judged separately: with limit 6 the 9-character ones are split, while "short" fits
    // and gets no trailing space.
    EXPECT_EQ(wrap_help_text("aaaa bbbb\nshort\naaaa bbbb", 6),
              (L{"aaaa ", "bbbb ", "short", "aaaa ", "bbbb "}));
}

std::string help_of(const OptionParser& p, OptionPrintOrder order, const std::string& header) {
    char* buf = nullptr;
    size_t len = 0;
    // The stream allocates buf itself. Both buf and len are dependable only after the fclose, and
    // the caller has to free the buffer once it is copied.
    FILE* f = open_memstream(&buf, &len);
    p.print_help(f, header, order);
    std::fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

TEST(OptionParser, PrintHelpSortsAndAlignsEntries) {
    OptionParser p;
    p.add_option("zeta", OPT_FLAG, "last by name");
    p.add_option("alpha", OPT_INT, "an int");
    p.add_option("mid", OPT_BOOL, "a bool");
    // The newline in the help text tests continuation lines, which are indented to the help
    // column: 1 space, the dash, 9 for the name and 1 more make 12.
    p.add_option("beta", OPT_FLAG, "two\nlines");
    // Widest column: alpha=VAL (9) and [no_]mid (8): M = 9.
    EXPECT_EQ(help_of(p, ORDER_REGISTRATION, "Options:"),
              "Options:\n"
              " -zeta      last by name\n"
              " -alpha=VAL an int\n"
              " -[no_]mid  a bool\n"
              " -beta      two\n"
              "            lines\n");
    // Sorting uses the plain name, not the printed form, so mid comes after beta despite its
    // bracket. An empty header prints no line at all.
    EXPECT_EQ(help_of(p, ORDER_NAME, ""),
              " -alpha=VAL an int\n"
              " -beta      two\n"
              "            lines\n"
              " -[no_]mid  a bool\n"
              " -zeta      last by name\n");
    // Types come in the order bool, int, flag. Within the flags zeta precedes beta because it was
    // registered first; the next check orders them by name.
    EXPECT_EQ(help_of(p, ORDER_TYPE_REGISTRATION, ""),
              " -[no_]mid  a bool\n"
              " -alpha=VAL an int\n"
              " -zeta      last by name\n"
              " -beta      two\n"
              "            lines\n");
    EXPECT_EQ(help_of(p, ORDER_TYPE_NAME, ""),
              " -[no_]mid  a bool\n"
              " -alpha=VAL an int\n"
              " -beta      two\n"
              "            lines\n"
              " -zeta      last by name\n");
    // An order value outside the enumeration falls back to registration order.
    EXPECT_EQ(help_of(p, static_cast<OptionPrintOrder>(7), ""),
              help_of(p, ORDER_REGISTRATION, ""));

    p.plus_style = 1;  // bool entries become " (+|-)name", one narrower
    p.del_option("alpha");
    // With alpha gone, (+|-)mid sets the column at 8 characters including its sign. -beta is
    // padded with 4 spaces, and its second line is indented by 1 + 8 + 1 = 10.
    EXPECT_EQ(help_of(p, ORDER_NAME, ""),
              " -beta    two\n"
              "          lines\n"
              " (+|-)mid a bool\n"
              " -zeta    last by name\n");

    // With neither options nor a header nothing is written, not even a newline.
    EXPECT_EQ(help_of(OptionParser(), ORDER_NAME, ""), "");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
