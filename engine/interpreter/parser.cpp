#include "parser.h"

#include <algorithm>
#include <optional>
#include <string>

#include "actions.h"
#include "binding.h"
#include "blocks.h"
#include "changenotes.h"
#include "globlist.h"
#include "membudget.h"
#include "objdirectory.h"
#include "proccall.h"
#include "scanner.h"
#include "stmtcache.h"
#include "tokens.h"
#include "variable.h"
#include "xinterrupt.h"
#include "zblcatalog.h"
#include "runswitches.h"
#include "zblerror.h"
#include "zblhooks.h"

// The generated parser (zorbel.y).
int zblxparse();

namespace zbl {

namespace {

// Active runs of ParseTokenList.
int frame = 0;

// A syntax check runs (SyntaxAccepted): the parser's actions run nothing.
bool checkingSyntax = false;
// The check met what only running can judge; it ends without a verdict.
bool syntaxUndecided = false;

// Moves parselist past the component chain x.a.b that follows the VARIABLE
// t, as the run's lexer does (EvalVariable), changing nothing: a dot
// without a name after it is the run's error, given here; a part that is
// not there yet (a command earlier in the line may add it), or a variable
// without its object yet, ends the check undecided. False when the check
// ends here.
bool ChainEnds(const TokenElement& t) {
    GlobalList& list = parselist;
    const Vector<TokenElement>& v = *list.tokens;
    if (list.pos >= v.count || v.data[list.pos].type != tok::kDot) return true;
    ZblObject* top = t.value.variable != nullptr ? t.value.variable->ObjectNow() : nullptr;
    if (top == nullptr) {
        syntaxUndecided = true;
        return false;
    }
    zbllong pos = list.pos;
    const ChainWalk walk = WalkChain(v, pos, top);
    list.pos = pos;
    switch (walk.stop) {
        case ChainStop::End:
        case ChainStop::DataPart:
            return true;
        case ChainStop::NoName:
            RecordChainError(walk);
            return false;
        case ChainStop::NoPart:
            syntaxUndecided = true;
            return false;
    }
    return false;
}

// The lexer of a syntax check: the tokens of parselist as yylex delivers
// them in a unit, without its side effects. Control keywords jump, and a
// chain through parts the line may yet add is judged by the run: there the
// check ends undecided. The interrupt is asked per token as yylex asks it,
// except while a change awaits its statement's end (yylex then decides
// where the interrupt falls).
int SyntaxLex(TokenValue* out) {
    if (syntaxUndecided) return 0;
    CheckInterruptUnlessAwaited();
    if (globalError.isSet) return 0;
    GlobalList& list = parselist;
    const Vector<TokenElement>& v = *list.tokens;
    if (list.pos < 0 || list.pos >= v.count) {
        list.pos = 0;
        return 0;
    }
    const TokenElement& t = v.data[list.pos++];
    *out = t.value;
    switch (t.type) {
        case tok::kVariable:
            return ChainEnds(t) ? t.type : 0;
        case tok::kElse:
        case tok::kEndo:
        case tok::kBreak:
        case tok::kEndIf:
        case tok::kRepeat:
        case tok::kDefault:
        case tok::kSwitch:
        case tok::kEndsw:
            break;
        default:
            return t.type;
    }
    syntaxUndecided = true;
    return 0;
}

// Runs the parser over list with its actions off: false when it found a
// syntax error (recorded as the run would record it), or an interrupt came.
bool SyntaxAccepted(const GlobalList& list) {
    ParseListSwitch input(list);
    checkingSyntax = true;
    syntaxUndecided = false;
    yyparse();
    checkingSyntax = false;
    syntaxUndecided = false;
    return !globalError.isSet;
}

}  // namespace

bool SyntaxCheckRuns() {
    return checkingSyntax;
}

void SkipDefinitionBody() {
    GlobalList& list = parselist;
    const Vector<TokenElement>& v = *list.tokens;
    if (list.pos < 0) return;
    // A body of many millions of tokens is passed in blocks, the interrupt
    // asked between them as the copy asks.
    for (zbllong i = list.pos; i < v.count; ++i) {
        if (i > list.pos && ((i - list.pos) & (kStopBlock * 8 - 1)) == 0 && CheckInterrupt()) {
            syntaxUndecided = true;
            return;
        }
        const int type = v.data[i].type;
        if (type == tok::kEndp || type == tok::kEnd) {
            list.pos = i + 1;
            return;
        }
    }
    list.pos = v.count;
}

// ---- The cursor switch ----

ParseListSwitch::ParseListSwitch(const GlobalList& list)
    : tokens_(parselist.tokens),
      pos_(parselist.pos),
      jump_(parselist.jump),
      compiled_(parselistAtCompiledStatement) {
    parselistAtCompiledStatement = false;
    // The run only reads the tokens; the vector is borrowed for its duration.
    parselist.tokens = list.tokens;
    parselist.pos = list.pos;
    parselist.jump = list.jump;
}

ParseListSwitch::~ParseListSwitch() {
    parselist.tokens = tokens_;
    parselist.pos = pos_;
    parselist.jump = jump_;
    parselistAtCompiledStatement = compiled_;
}

// ---- Runs ----

int yyparse() {
    return zblxparse();
}

int ParserLex(TokenValue* out) {
    return checkingSyntax ? SyntaxLex(out) : yylex(out);
}

void ParserError(const char* message) {
    // An undecided check ended early on purpose: no error of the text.
    if (checkingSyntax && syntaxUndecided) return;
    yyerror(message);
}

void yyerror(const char* message) {
    if (!globalError.isSet) globalError.Set(kErrSyntax, message);
    globalError.AppendText(kErrSyntax, parselist.GetCurrentToken().c_str());
}

int ActiveRuns() {
    return frame;
}

bool RoomForAnotherRun() {
    if (frame < kMaxRuns) return true;
    globalError.Set(kErrInternal, "Max frame number reached\nCheck for recursive tavel call !");
    return false;
}

namespace {

// Runs list; a unit (syntaxFirst) is checked first and runs only when the
// check accepted it.
int RunTokenList(const GlobalList& list, bool syntaxFirst) {
    if (!RoomForAnotherRun()) return 1;
    ++frame;
    int result;
    {
        ParseListSwitch input(list);
        SwitchCountScope switches;
        StatementCacheScope statements(list);
        const ParserWorkMark mark = MarkParserWork();
        // After an earlier statement's change (a unit of line ends after it)
        // the lexer decides where an interrupt falls.
        CheckInterruptUnlessAwaited();
        if (!syntaxFirst || SyntaxAccepted(list)) yyparse();
        // Collectors of subscripts and calls that the run left open.
        ReleaseParserWork(mark);
        result = globalError.isSet ? 1 : 0;
    }
    --frame;
    if (frame == 0) {
        TidyUp(objList);
        NameInPlaceChanges();
        globalError.ShowError();
        globalWarning.ShowError();
    }
    return result;
}

}  // namespace

int ParseTokenList(const GlobalList& list) {
    return RunTokenList(list, false);
}

// ---- Units ----

void DeleteVariables(GlobalList* list) {
    if (list == nullptr) return;
    const Vector<TokenElement>& v = *list->tokens;
    for (zbllong i = 0; i < v.count; ++i) {
        if (v.data[i].type == tok::kVariable) delete v.data[i].value.variable;
    }
}

int RunUnit(GlobalList& unit) {
    // A top-level unit is a statement: the budget's test switch counts its
    // requests from here.
    const bool topLevel = frame == 0;
    if (topLevel) {
        // Objects an interrupted call left to be released after its answer.
        ReleaseKeptObjects();
        StatementStarts();
        ForgetInPlaceChanges();
    }
    if (objList == nullptr) CreateObjectLists();
    ScanKeyword(&unit);
    ScanFunsAndMacs(&unit);
    ScanVariables(objList, &unit);
    InputBranch(&unit, 0);
    if (vmkdebug) ShowTokenList(&unit);
    // A unit is a statement: one with a syntax error runs nothing of it.
    const int result = RunTokenList(unit, true);
    DeleteVariables(&unit);
    if (topLevel) StatementEnds();
    return result;
}

namespace {

// An error that no unit reported (one the scan recorded in a text that held
// no unit) is shown by the outermost caller, so that it does not stop the
// next text.
void ShowUnreportedError() {
    if (frame == 0 && globalError.isSet) {
        NameInPlaceChanges();
        globalError.ShowError();
        globalWarning.ShowError();
    }
}

}  // namespace

void RefuseScriptText() {
    globalError.Set(kErrNoMemory, "no memory for the script text");
    ShowUnreportedError();
}

void parse(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    parse(std::string(text));
}

namespace {

bool OnlyLineEnds(const GlobalList& unit) {
    const Vector<TokenElement>& v = *unit.tokens;
    for (zbllong i = 0; i < v.count; ++i)
        if (v.data[i].type != tok::kNewline && v.data[i].type != tok::kNop) return false;
    return true;
}

}  // namespace

void parse(std::string&& input) {
    if (input.empty()) return;
    // The text is scanned from memory, with a line end after it. As in the
    // text-mode file the text used to pass through, the data ends at 0x1A.
    input.resize(std::min(input.size(), input.find('\x1a')));
    input += '\n';
    ScanFromOwnedText(std::move(input));
    GlobalList whole;
    BuildTokenList(&whole, tok::kEnd);
    ScanFromText({});

    // One cursor serves every unit: it is filled, bound, run and emptied.
    GlobalList unit;
    const zbllong n = whole.size();
    zbllong i = 0;
    while (i < n) {
        unit.Clear();
        TokenElement ender = whole[i];
        while (i < n) {
            const TokenElement& t = whole[i++];
            ender = t;
            if (t.type == tok::kEnd) break;
            AppendToken(*unit.tokens, t);
            if (t.type == tok::kNewline) break;
        }
        if (unit.size() == 0) continue;
        // Line ends alone are no statement: nothing runs and nothing asks the
        // interrupt, which after the last statement was meant for none.
        if (!globalError.isSet && OnlyLineEnds(unit)) continue;
        // Every unit ends with a line end; a line ends with two.
        ender.type = tok::kNewline;
        AppendToken(*unit.tokens, ender);
        if (RunUnit(unit) != 0) break;
    }
    ShowUnreportedError();
}

bool parse(std::FILE* file, const char* source) {
    if (file == nullptr) return true;
    if (!yyrestart(file)) return false;
    std::optional<SourceScope> inFile;
    if (source != nullptr) inFile.emplace(source, "CommandLine");
    GlobalList whole;
    BuildTokenList(&whole, tok::kEnd);
    yyrestart(nullptr);

    GlobalList unit;
    bool inDefinition = false;
    const zbllong n = whole.size();
    for (zbllong i = 0; i < n; ++i) {
        // An interrupt (taken while the tokens were read, or now) ends the
        // file: the units after it are neither stored nor run. One taken
        // here is located at the unit that would have come next. While the
        // change of a unit before awaits its statement's end, the lexer of
        // the next unit decides: line ends alone after it leave the file
        // finished.
        {
            const ReadingLineScope next(&whole[i].line);
            CheckInterruptUnlessAwaited();
        }
        if (globalError.isSet && globalError.code == kErrInterrupt) break;
        const TokenElement& t = whole[i];
        if (i == n - 1) {
            // The closing end token runs the last unit, also an unfinished
            // definition, whose structure check then reports the missing endp.
            if (AppendTokenAsking(*unit.tokens, t)) RunUnit(unit);
            unit.Clear();
            break;
        }
        if (t.type == tok::kXProc) {
            if (inDefinition) {
                globalError.Set(kErrInternal, "parse: second proc token without previous endp");
                return true;
            }
            inDefinition = true;
        }
        if (t.type == tok::kEndp) inDefinition = false;
        // A unit grows with its text (a procedure of 10^7 tokens): its
        // growths ask the interrupt.
        if (t.type != tok::kEnd && !AppendTokenAsking(*unit.tokens, t)) break;
        if (inDefinition) continue;
        if (t.type == tok::kNewline) {
            if (!AppendTokenAsking(*unit.tokens, t)) break;
            RunUnit(unit);
            unit.Clear();
        }
    }
    return true;
}

}  // namespace zbl
