// Text commands and the text and number conversions through the real engine:
// vec (and "#"), string, atof, strlen, strtok, substr, char and convert.
//
// Expected texts are worked by hand from the C library's printf conversions;
// character codes are ASCII.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

TEST(TextE2E, Vec) {
    RunCases({
        // Storage order: the first column first.
        {.script = "vec((1 ~ 2 ~ 3) | (4 ~ 5 ~ 6))", .output = Column("#", {1, 4, 2, 5, 3, 6})},
        {.script = "vec(1, (1 ~ 2 ~ 3) | (4 ~ 5 ~ 6))",
         .output = Column("#", {1, 1, 4, 2, 5, 3, 6})},
        {.script = "#(1, 2)", .output = Column("#", {1, 2})},
        {.script = "vec(reshape(1:8, 2 | 2 | 2))", .output = Column("#", {1, 2, 3, 4, 5, 6, 7, 8})},
        {.script = "t = (\"a\" ~ \"b\") | (\"c\" ~ \"d\")\nvec(t, \"e\")",
         .output = Texts("#", {"a", "c", "b", "d", "e"})},
        {.script = "vec(1, \"a\")", .error = "vectorize: must all be the same"},
        {.script = "vec(\"a\", 1)", .error = "vectorize: must all be the same"},
        {.script = "vec()", .error = "vectorize: Must >= 1"},
    });
}

TEST(TextE2E, StringFormatsRowByRow) {
    RunCases({
        {.script = "string(\"x=%5.2f, %s;\", 3.14159, \"ab\")",
         .output = Texts("string", {"x= 3.14, ab;"})},
        {.script = "string(\"100%% of %g\", 7)", .output = Texts("string", {"100% of 7"})},
        {.script = "string(\"50%%\", 1)", .output = Texts("string", {"50%"})},
        {.script = "string(\"plain\", 1 | 2)", .output = Texts("string", {"plain", "plain"})},
        {.script = "string(\"%g\", 1 | 2 | 3)", .output = Texts("string", {"1", "2", "3"})},
        {.script = "string(\"%g-%s\", 1 | 2 | 3, \"a\")",
         .output = Texts("string", {"1-a", "2-a", "3-a"})},
        {.script = "string(\"%s:%e\", \"a\" | \"b\", 1000 | 0.5)",
         .output = Texts("string", {"a:1.000000e+03", "b:5.000000e-01"})},
        // More parameters than conversions: the later ones are not printed,
        // but their rows count.
        {.script = "string(\"%g\", 1, 2)", .output = Texts("string", {"1"})},
        {.script = "string(\"%g\", 1 | 2 | 3, 1 | 2)",
         .error = "string: parameter vectors do not match in the number of rows"},
        {.script = "string(\"x\" | \"y\", 1)",
         .error = "string: format string vector does not match in the number of rows"},
        {.script = "string(\"r1 %g\" | \"r2 %g\", 5 | 6)",
         .output = Texts("string", {"r1 5", "r2 6"})},
        // Missing numbers are words in the field width.
        {.script = "string(\"%6.1f|\", NaN | Inf | -Inf | 2)",
         .output = Texts("string", {"   NaN|", "   Inf|", "  -Inf|", "   2.0|"})},
        {.script = "string(\"%-5g|%+.2e\", 1, 2)", .output = Texts("string", {"1    |+2.00e+00"})},
        {.script = "string(\"%#x\")", .error = "string: Must >= 2"},
        {.script = "string(1, 2)", .error = "string: expected formatstring as first parameter"},
        {.script = "string(\"%g %g\", 1)",
         .error = "string: number of parameters does not match number of parameters in format "
                  "string"},
    });
}

TEST(TextE2E, StringRefusesFormatsThatDoNotSuitTheirParameters) {
    RunCases({
        {.script = "string(\"%d\", 1)", .error = "string: conversion %d does not suit parameter 1"},
        {.script = "string(\"%n\", 1)", .error = "string: conversion %n does not suit parameter 1"},
        {.script = "string(\"%s\", 1)", .error = "string: conversion %s does not suit parameter 1"},
        {.script = "string(\"%g\", \"a\")",
         .error = "string: conversion %g does not suit parameter 1"},
        {.script = "string(\"%c\", 65)",
         .error = "string: conversion %c does not suit parameter 1"},
        {.script = "string(\"%p\", 1)", .error = "string: conversion %p does not suit parameter 1"},
        {.script = "string(\"%ld\", 1)",
         .error = "string: conversion %ld does not suit parameter 1"},
        {.script = "string(\"%g and %d\", 1, 2)",
         .error = "string: conversion %d does not suit parameter 2"},
        {.script = "string(\"%*g\", 1)", .error = "does not suit parameter 1"},
        {.script = "string(\"%1$g\", 1)", .error = "does not suit parameter 1"},
        // A field width or precision above the limit is named as such; at the
        // limit it is formatted.
        {.script = "string(\"%5000g\", 1)",
         .error = "string: conversion %5000g: field width or precision above the limit 4096"},
        {.script = "string(\"%70000f\", 1)",
         .error = "conversion %70000f: field width or precision"},
        {.script = "string(\"<%.4097s>\", \"a\")",
         .error = "conversion %.4097s: field width or precision above the limit 4096"},
        {.script = "strlen(string(\"%4096g\", 1)) ~ strlen(string(\"%.4096s\", \"a\"))",
         .output = Shown("_tmp", {{4096, 1}})},
        // A conversion refused for its kind stays so, whatever its width.
        {.script = "string(\"%5000d\", 1)", .error = "conversion %5000d does not suit parameter 1"},
        // A lone "%" at the end of a row is a conversion without a letter.
        {.script = "string(\"abc %\", 1)",
         .error = "string: conversion % does not suit parameter 1"},
        // A refused second row refuses the whole call.
        {.script = "string(\"%g\" | \"%n\", 1 | 2)", .error = "conversion %n does not suit"},
        // "%lf" is the double conversion.
        {.script = "string(\"%.1lf\", 2.25)", .output = Texts("string", {"2.2"})},
    });
}

TEST(TextE2E, StringFormatsLongTextsWhole) {
    // A text of 100000 characters (convert packs the codes into one text).
    RunCases({
        {.script =
             "s = convert(matrix(100000) * 65)\nstrlen(s)\nstrlen(string(\"<%s>\", s))\n"
             "strlen(string(\"%s%s\", s, s))\nt = string(\"%s!\", s)\nsubstr(t, 99999, 100003)",
         .output = Scalar("strlen", 100000) + Scalar("strlen", 100002) + Scalar("strlen", 200000) +
                   Texts("substr", {"AA!"})},
        // 301 digits, the point and 4000 places (Python: len("%.4000f" % 1e300)).
        {.script = "strlen(string(\"%.4000f\", 1e300))", .output = Scalar("strlen", 4302)},
    });
}

// Texts longer than a line of the old line reader print whole: as a value
// of their own, as one element of a column, and as one long element among
// short ones in a matrix. The texts are written out in the script, so the
// expected print does not go through the engine's own text commands.
TEST(TextE2E, LongTextsPrintWhole) {
    std::vector<Case> cases;
    for (const std::size_t n : {1019u, 1020u, 1021u, 1022u, 1023u, 1100u, 100000u}) {
        const std::string t(n, 'd');
        const std::string lit = "\"" + t + "\"";
        cases.push_back({.script = "u = " + lit + "\nu", .output = Texts("u", {t})});
        cases.push_back(
            {.script = "v = \"a\" | " + lit + " | \"b\"\nv", .output = Texts("v", {"a", t, "b"})});
        cases.push_back({.script = "m = (\"a\" ~ " + lit + ") | (\"c\" ~ \"d\")\nm",
                         .output = TextRows("m", {{"a", t}, {"c", "d"}})});
        // The long element does not end the print: what follows it arrives.
        cases.push_back({.script = "w = " + lit + " ~ \"e\"\nw\n\"after\"",
                         .output = TextRows("w", {{t, "e"}}) + Texts("_tmp", {"after"})});
    }
    RunCases(cases);
}

TEST(TextE2E, AtofAndStrlen) {
    RunCases({
        {.script = "atof(\"1.5\" | \"na\" | \".\")", .output = Column("atof", {1.5, kNaN, kNaN})},
        {.script = "atof((\"1\" ~ \"-2e3\") | (\"3,5\" ~ \"NaN\"))",
         .output = Shown("atof", {{1, -2000}, {3.5, kNaN}})},
        {.script = "atof(1)", .error = "atof: Text matrix expected"},
        {.script = "atof()", .error = "atof: Number of parameters <> 1"},
        {.script = "strlen(\"abc\" | \"\")", .output = Column("strlen", {3, 0})},
        {.script = "strlen(\"\")", .output = Scalar("strlen", 0)},
        {.script = "strlen(1)", .error = "strlen: Text matrix expected"},
        {.script = "strlen(\"a\", \"b\")", .error = "strlen: Number of parameters <> 1"},
    });
}

TEST(TextE2E, Strtok) {
    RunCases({
        {.script = "strtok(\"a,,b\", \",\")", .output = Texts("strtok", {"a", "", "b"})},
        {.script = "strtok(\",a\", \",\")", .output = Texts("strtok", {"", "a"})},
        {.script = "strtok(\"a,\", \",\")", .output = Texts("strtok", {"a", ""})},
        {.script = "strtok(\"a b;c\", \" ;\")", .output = Texts("strtok", {"a", "b", "c"})},
        {.script = "strtok(\"abc\", \",\")", .output = Texts("strtok", {"abc"})},
        {.script = "strtok(\"\", \",\")", .output = Texts("strtok", {""})},
        {.script = "strtok(\"a\" | \"b\", \",\")", .error = "strtok: 1x1 text matrix expected"},
        {.script = "strtok(\"a\", \",\" | \";\")", .error = "strtok: 1x1 text matrix expected"},
        {.script = "strtok(1, \",\")", .error = "strtok: Text matrix expected"},
        {.script = "strtok(\"a\", 1)", .error = "strtok: Text matrix expected"},
        {.script = "strtok(\"a\")", .error = "strtok: Number of parameters <> 2"},
    });
}

TEST(TextE2E, Substr) {
    RunCases({
        {.script = "substr(\"abcdef\", 2, 4)", .output = Texts("substr", {"bc"})},
        {.script = "substr(\"abc\", 1, 99)", .output = Texts("substr", {"abc"})},
        {.script = "substr(\"abc\", 4, 4)", .output = Texts("substr", {""})},
        {.script = "substr(\"abc\", 2.9, 3.2)", .output = Texts("substr", {"b"})},
        // Every element, positions read cyclically.
        {.script = "substr((\"ab\" ~ \"cd\") | (\"ef\" ~ \"gh\"), 1, 2)",
         .output = TextRows("substr", {{"a", "c"}, {"e", "g"}})},
        {.script = "substr(\"abc\" | \"xyz\", 1 | 2, 3)", .output = Texts("substr", {"ab", "y"})},
        {.script = "substr(\"abc\", 5, 6)", .error = "substr : strlen(str)<l"},
        {.script = "substr(\"abc\", 3, 2)", .error = "substr : l>r"},
        {.script = "substr(\"abc\", 0, 2)", .error = "substr : l<1"},
        {.script = "substr(\"abc\", NaN, 2)", .error = "String bad"},
        {.script = "substr(1, 1, 2)", .error = "xaSubString:"},
        {.script = "substr(\"a\", \"b\", 2)", .error = "xaSubString: second argument"},
        {.script = "substr(\"a\", 1, \"c\")", .error = "xaSubString: third argument"},
        {.script = "substr(\"a\", 1)", .error = "xaSubString: Must be 3"},
    });
}

TEST(TextE2E, CharAndConvert) {
    RunCases({
        {.script = "char(65.9 | -191 | 321)", .output = Texts("char", {"A", "A", "A"})},
        {.script = "char(0 | NaN | 256 | 1e20)", .output = Texts("char", {"", "", "", ""})},
        {.script = "dim(char(matrix(2, 3) * 66))", .output = Column("dim", {2, 3})},
        {.script = "char(\"a\")", .error = "char: in arg number matrix expected"},
        {.script = "char(1, 2)", .error = "char: args must be 1"},
        // Numbers to one text, in storage order, up to the first 0.
        {.script = "convert((72 ~ 33) | (105 ~ 0))", .output = Texts("convert", {"Hi!"})},
        {.script = "convert(72 | 0 | 105)", .output = Texts("convert", {"H"})},
        {.script = "convert(0 | 65)", .output = Texts("convert", {""})},
        {.script = "convert(NaN | 65)", .output = Texts("convert", {""})},
        // A text to its codes and a closing 0; only the first text counts.
        {.script = "convert(\"Hi\")", .output = Column("convert", {72, 105, 0})},
        {.script = "convert(\"\")", .output = Scalar("convert", 0)},
        {.script = "convert(\"ab\" | \"cd\")", .output = Column("convert", {97, 98, 0})},
        // Bytes above 127 are negative codes, and come back.
        {.script = "convert(convert(-23))", .output = Column("convert", {-23, 0})},
        {.script = "convert(convert(\"Hello\"))", .output = Texts("convert", {"Hello"})},
        {.script = "convert(1, 2)", .error = "convert: args must be 1"},
        {.script = "convert()", .error = "convert: args must be 1"},
    });
}

}  // namespace
