/*
 * Tests the analysis tree builder through the node lists it returns, checking each node's key,
 * parent key, text, image and FindingPlace. The cases cover an empty and a filled record, neutral
 * and French texts, a missing text, findings placed under tally slots or under "Findings",
 * findings beyond the kept count, and repairs. FormatParam and GeneralNumber are tested on their
 * own. Every test builds a fresh state with NamedState, because CountFault changes the tally that
 * the builder reads.
 */
#include "report/analysis_tree.h"
#include "ui_text/texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace report {
namespace {

using ui_text::Language;

// Binds ui_text::LoadText to one language, so that the builder and the WordFindingsWith and
// WordRepairsWith wordings read the same table.
TextLookup Table(Language language)
{
    return [language](std::int32_t number) { return ui_text::LoadText(number, language); };
}

// Returns a default state whose names are filled for `language`; if FillAnalysisNames returns a
// value, the current test fails, but the state is still returned.
engine::AnalysisState NamedState(Language language)
{
    engine::AnalysisState state;
    EXPECT_FALSE(ui_text::FillAnalysisNames(state, language).has_value());
    return state;
}

// Builds the expected start of a Global-section line when Length is 32. "File name" (9 bytes) gets
// 23 spaces, then " : ". It pads by bytes, which matches FormatParam's character padding only for
// ASCII descriptions.
std::string Pad(const std::string& description)
{
    return description + std::string(32 - description.size(), ' ') + " : ";
}

// Checks the whole node list of a default record in order. The top node and the full path have
// empty texts, there are no Start lines and no entities, and the section counts are 0. The sixteen
// Global-section lines come after the Entity group; only the scale line has a value, "0". Because
// the tally is zero, the fault group gets NoFault.
TEST(AnalysisTreeTest, EmptyRecordNodeByNode)
{
    const auto state = NamedState(Language::Neutral);
    const auto nodes = BuildAnalysisTree(engine::AnalysisResult{}, state, Table(Language::Neutral));
    const std::vector<TreeNode> expected = {
        {"BREVANTIX", "", "", NodeImage::File},
        {"Nom_Complet", "BREVANTIX", "", NodeImage::Text},
        {"GlobalSection", "BREVANTIX", "Information global section", NodeImage::Group},
        {"LigneSection", "BREVANTIX", "Lines Sections", NodeImage::Group},
        {"LigneSectionS", "LigneSection", "Section S = 0", NodeImage::None},
        {"LigneSectionG", "LigneSection", "Section G = 0", NodeImage::None},
        {"LigneSectionD", "LigneSection", "Section D = 0", NodeImage::None},
        {"LigneSectionP", "LigneSection", "Section P = 0", NodeImage::None},
        {"LigneSectionT", "LigneSection", "Section T = 0", NodeImage::None},
        {"Validation", "LigneSection", "Validation Line T (  )", NodeImage::Text},
        {"Entity", "BREVANTIX", "Entities", NodeImage::Group},
        {"GlobalSection_1", "GlobalSection", Pad("Parameter delimiter character"), NodeImage::None},
        {"GlobalSection_2", "GlobalSection", Pad("Record delimiter character"), NodeImage::None},
        {"GlobalSection_3", "GlobalSection", Pad("Product identification"), NodeImage::None},
        {"GlobalSection_4", "GlobalSection", Pad("File name"), NodeImage::None},
        {"GlobalSection_5", "GlobalSection", Pad("System ID"), NodeImage::None},
        {"GlobalSection_6", "GlobalSection", Pad("Preprocessor version"), NodeImage::None},
        {"GlobalSection_12", "GlobalSection", Pad("Product identification"), NodeImage::None},
        {"GlobalSection_13", "GlobalSection", Pad("Model space scale") + "0", NodeImage::None},
        {"GlobalSection_15", "GlobalSection", Pad("Units"), NodeImage::None},
        {"GlobalSection_18", "GlobalSection", Pad("Date & time"), NodeImage::None},
        {"GlobalSection_21", "GlobalSection", Pad("Name of author"), NodeImage::None},
        {"GlobalSection_22", "GlobalSection", Pad("Author's organization"), NodeImage::None},
        {"GlobalSection_25", "GlobalSection", Pad("Date and time "), NodeImage::None},
        {"GlobalSection_26", "GlobalSection", Pad("Application Protocol"), NodeImage::None},
        {"GlobalSection_27", "GlobalSection", Pad("Version Number"), NodeImage::None},
        {"GlobalSection_28", "GlobalSection", Pad("Drafting Standard Code"), NodeImage::None},
        {"ErreurDectee", "BREVANTIX", "No error detected", NodeImage::NoFault},
    };
    // Vector equality compares order and every field, so any node carrying a FindingPlace would
    // fail here.
    EXPECT_EQ(nodes, expected);
}

// Fills a record and a tally and checks single nodes by key. CountFault is called three times with
// `true` and once without, and the test expects "(3)" and "(0)" in the two slot texts.
TEST(AnalysisTreeTest, FilledRecordShowsStartLinesEntitiesAndFaults)
{
    auto state = NamedState(Language::Neutral);
    engine::AnalysisResult r;
    r.FileName = "part.igs";
    r.FullPath = "/data/part.igs";
    r.SLineCount = 2;
    // The byte E9 must come out as the two UTF-8 bytes C3 A9 under SectionS_2, since one byte is
    // one Latin-1 character.
    r.SLines = {"first", "caf\xE9"}; // file bytes are Latin-1
    r.DLineCount = 42;
    r.TLine = "S0000001G0000004D0000012P0000010";
    r.GlobalInfo.IgesFileName = "PART.IGS";
    r.GlobalInfo.ModelScale = 0.5;
    r.EntityCounts[0] = 3; // never listed
    r.EntityCounts[110] = 12;
    r.EntityCounts[514] = 1;
    r.StoppedAtLine = 7;
    r.Stop = {.Status = engine::ScanStatus::SequenceNumberOutOfRange, .Line = 7};
    engine::CountFault(state.ErrorTally, engine::ErrorSlot::MissingLine, true);
    engine::CountFault(state.ErrorTally, engine::ErrorSlot::MissingLine, true);
    engine::CountFault(state.ErrorTally, engine::ErrorSlot::MissingLine, true);
    engine::CountFault(state.ErrorTally, engine::ErrorSlot::ScanStopped);

    const auto nodes = BuildAnalysisTree(r, state, Table(Language::Neutral));
    // Returns a pointer into `nodes`, or nullptr when no node has the key; the ASSERT at the next
    // use guards the dereference.
    auto find = [&](const std::string& key) -> const TreeNode* {
        for (const auto& n : nodes)
            if (n.Key == key)
                return &n;
        return nullptr;
    };
    ASSERT_TRUE(find("SectionS"));
    EXPECT_EQ(find("SectionS")->Text, "Infos Section S");
    EXPECT_EQ(find("SectionS_2")->Text, "caf\xC3\xA9");
    EXPECT_EQ(find("LigneSectionD")->Text, "Section D = 42");
    EXPECT_EQ(find("Validation")->Text, "Validation Line T ( S0000001G0000004D0000012P0000010 )");
    EXPECT_EQ(find("GlobalSection_4")->Text, "File name" + std::string(23, ' ') + " : PART.IGS");
    EXPECT_EQ(find("GlobalSection_13")->Text, Pad("Model space scale") + "0.5");
    EXPECT_EQ(find("Entity_110")->Text, "( Type 110 ) Line (12)");
    EXPECT_TRUE(find("Entity_514"));
    EXPECT_FALSE(find("Entity_0"));
    EXPECT_EQ(find("ErreurDectee")->Text, "Error detected");
    EXPECT_EQ(find("ErreurDectee")->Image, NodeImage::Faults);
    // Slot nodes are keyed by slot number (MissingLine 2, LineTooLong 3, ScanStopped 9), and a
    // slot with no faults, such as 3 here, gets no node.
    EXPECT_EQ(find("ErreurDectee_2")->Text, "3 Missing line (3)");
    EXPECT_FALSE(find("ErreurDectee_3"));
    EXPECT_EQ(find("ErreurDectee_9")->Text, "1 Analysis stopped before the end of the file (0)");
    // The stopped line hangs under the ScanStopped slot, worded from `Stop`: its line and the text
    // of its status.
    EXPECT_EQ(find("ErreurDectee_9_Line")->Text, "Line 7: sequence number out of range");
    EXPECT_EQ(find("ErreurDectee_9_Line")->ParentKey, "ErreurDectee_9");

    // Groups stand in their order under the top node; row 14 follows the Entity group.
    std::vector<std::string> keys;
    for (const auto& n : nodes)
        keys.push_back(n.Key);
    // Gives a key's index in the order the nodes were added, which is the order the view receives
    // them in.
    const auto at = [&](const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) - keys.begin();
    };
    EXPECT_LT(at("Nom_Complet"), at("SectionS"));
    EXPECT_LT(at("SectionS_2"), at("GlobalSection"));
    EXPECT_LT(at("Entity"), at("GlobalSection_1"));
    EXPECT_LT(at("GlobalSection_28"), at("Entity_110"));
    EXPECT_LT(at("Entity_514"), at("ErreurDectee"));
}

// With no findings list, the one LineTooLong fault's slot node is the last node. With a clean
// tally, the fault group itself is last.
TEST(AnalysisTreeTest, FrenchTexts)
{
    auto state = NamedState(Language::French);
    engine::CountFault(state.ErrorTally, engine::ErrorSlot::LineTooLong, true);
    const auto faults = BuildAnalysisTree(engine::AnalysisResult{}, state, Table(Language::French));
    EXPECT_EQ(faults.back().Text, "1 Ligne avec + de 80 charact\xC3\xA8res (1)");
    const auto clean = BuildAnalysisTree(engine::AnalysisResult{}, NamedState(Language::French),
                                         Table(Language::French));
    // The literal is split because a hex escape would otherwise swallow the following "e", which
    // is a hex digit.
    EXPECT_EQ(clean.back().Text, "Aucune erreur d\xC3\xA9tect\xC3\xA9"
                                 "e");
}

// The lookup gives nothing for two text numbers. The test expects LigneSection and
// GlobalSection_13 to be dropped while everything else stays.
TEST(AnalysisTreeTest, NodeWhoseTextIsMissingIsLeftOut)
{
    const auto state = NamedState(Language::Neutral);
    const TextLookup partial = [](std::int32_t number) -> std::optional<std::string> {
        if (number == 602 || number == 713)
            return std::nullopt;
        return ui_text::LoadText(number, Language::Neutral);
    };
    const auto nodes = BuildAnalysisTree(engine::AnalysisResult{}, state, partial);
    for (const auto& n : nodes) {
        EXPECT_NE(n.Key, "LigneSection");
        EXPECT_NE(n.Key, "GlobalSection_13");
    }
    // 28 nodes of the empty record minus the two left out gives 26. LigneSection's six children
    // are still emitted, under a parent key that no node has.
    EXPECT_EQ(nodes.size(), 26u); // the children of the missing group are left to the view
}

// A 40-character description is cut to 32, and exactly 32 is kept as is. Length 60 pads only to
// the cap of 48. "dé" is two characters in three bytes, so it gets two spaces to reach 4, then " :
// ".
TEST(FormatParamTest, CutsOrPadsTheDescription)
{
    const std::string forty(40, 'd');
    EXPECT_EQ(FormatParam(forty, "v", 32), std::string(32, 'd') + " : v");
    EXPECT_EQ(FormatParam(std::string(32, 'd'), "v", 32), std::string(32, 'd') + " : v");
    EXPECT_EQ(FormatParam("", "v", 60), std::string(48, ' ') + " : v");
    // Accented descriptions are padded by characters, not bytes.
    EXPECT_EQ(FormatParam("d\xC3\xA9", "v", 4), "d\xC3\xA9"
                                                "   : v");
}

// The findings in the tree: those of the tally's faults under their slot's node, the others
// under "Findings", one node per code with its label in the user's language, the stable code
// beside it and its count, and the kept findings under it.
TEST(AnalysisTreeTest, FindingsUnderTheirNodesInBothLanguages)
{
    // Add takes the code, the line, the column and the values that fill the message. The
    // LineTooLong finding belongs to a tally slot; the two TerminateCount findings do not.
    engine::FindingList findings;
    findings.Add({engine::FindingCode::LineTooLong, 2, 81, {"81"}});
    findings.Add({engine::FindingCode::TerminateCount, 12, 17, {"12", "D", "14"}});
    findings.Add({engine::FindingCode::TerminateCount, 12, 25, {"9", "P", "2"}});
    struct Case
    {
        Language language;
        std::string group;
        std::string code;
        std::string line;
    };
    const Case cases[] = {
        {Language::Neutral, "Findings", "Terminate line counts (terminate-count): 2",
         "Line 12: T line counts 12 D lines; the file has 14"},
        {Language::French, "Constats", "Comptes de la ligne de fin (terminate-count) : 2",
         "Ligne 12 : La ligne T compte 12 lignes D ; le fichier en a 14"},
    };
    // Each case builds its own state and table. LineTooLong is counted so that slot 3 has a node
    // for its finding to stand under.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        auto state = NamedState(c.language);
        engine::CountFault(state.ErrorTally, engine::ErrorSlot::LineTooLong, true);
        const auto nodes = BuildAnalysisTree(engine::AnalysisResult{}, state, Table(c.language),
                                             &findings, WordFindingsWith(Table(c.language)));
        // Returns a marker text instead of failing when the key is absent, so the checks below can
        // test for presence or absence with plain equality.
        const auto text = [&nodes](const std::string& key) {
            for (const auto& node : nodes) {
                if (node.Key == key)
                    return node.Text;
            }
            return std::string("(no node " + key + ")");
        };
        EXPECT_EQ(text("Findings"), c.group);
        // Code nodes are keyed by the stable code, and their count is 2, both findings of that
        // code.
        EXPECT_EQ(text("Findings_terminate-count"), c.code);
        EXPECT_EQ(text("Findings_terminate-count_1"), c.line);
        // The LineTooLong finding stands under its slot's node as child 1, and no "Findings" node
        // exists for its code.
        EXPECT_NE(text("ErreurDectee_3_1"), "(no node ErreurDectee_3_1)");
        EXPECT_EQ(text("Findings_line-too-long"), "(no node Findings_line-too-long)");
    }
}

// The Findings node shows the fault image when one of its findings is an error, as the exit
// status counts it; notices and warnings alone leave it a plain group.
TEST(AnalysisTreeTest, FindingsNodeImageSaysWhetherAnErrorIsAmongThem)
{
    // Builds a tree from a clean tally and returns the image of the "Findings" node, or None when
    // there is none.
    const auto imageOfFindings = [](const engine::FindingList& findings) {
        const auto nodes = BuildAnalysisTree(
            engine::AnalysisResult{}, NamedState(Language::Neutral), Table(Language::Neutral),
            &findings, WordFindingsWith(Table(Language::Neutral)));
        for (const auto& node : nodes) {
            if (node.Key == "Findings")
                return node.Image;
        }
        return NodeImage::None;
    };
    engine::FindingList notices;
    notices.Add({engine::FindingCode::LfLineEnds, 0, 0, {}});
    // LfLineEnds alone leaves the node a Group; adding a TerminateCount finding turns it to
    // Faults, so the test treats that code as an error.
    EXPECT_EQ(imageOfFindings(notices), NodeImage::Group);
    engine::FindingList errors;
    errors.Add({engine::FindingCode::LfLineEnds, 0, 0, {}});
    errors.Add({engine::FindingCode::TerminateCount, 12, 17, {"12", "D", "14"}});
    EXPECT_EQ(imageOfFindings(errors), NodeImage::Faults);
}

// More findings of a code than were kept: a last node under the kept ones says how many more,
// under the tally's node as under a code's node; none when every finding was kept.
TEST(AnalysisTreeTest, MoreFindingsThanKeptAreCounted)
{
    struct Case
    {
        Language language;
        std::size_t kept;
        std::string tallyMore; // "" when there is no such node
        std::string codeMore;
    };
    const Case cases[] = {
        {Language::Neutral, 3, "\xE2\x80\xA6 and 247 more", "\xE2\x80\xA6 and 2 more"},
        {Language::French, 3, "\xE2\x80\xA6 et 247 de plus", "\xE2\x80\xA6 et 2 de plus"},
        {Language::Neutral, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tallyMore + " kept " + std::to_string(c.kept));
        // The constructor's argument is the number kept per code. With 0, the expected counts
        // below are 250 and 5, meaning everything is kept and no "more" node appears.
        engine::FindingList findings(c.kept);
        auto state = NamedState(c.language);
        for (std::uint64_t line = 1; line <= 250; ++line) {
            engine::CountFault(state.ErrorTally, engine::ErrorSlot::MissingLine);
            findings.Add({engine::FindingCode::NoSectionLetter, line, 73, {}});
        }
        // Five ShortLine findings have no tally slot, so they go under Findings_short-line. With 3
        // kept, 5 − 3 gives "… and 2 more".
        for (std::uint64_t line = 10; line <= 14; ++line)
            findings.Add({engine::FindingCode::ShortLine, line, 0, {"70"}});
        const auto nodes = BuildAnalysisTree(engine::AnalysisResult{}, state, Table(c.language),
                                             &findings, WordFindingsWith(Table(c.language)));
        std::vector<std::string> tallyChildren;
        std::vector<std::string> codeChildren;
        for (const auto& node : nodes) {
            if (node.ParentKey == "ErreurDectee_2")
                tallyChildren.push_back(node.Key);
            if (node.ParentKey == "Findings_short-line")
                codeChildren.push_back(node.Key);
        }
        const std::size_t tallyKept = c.kept == 0 ? 250 : c.kept;
        const std::size_t codeKept = c.kept == 0 ? 5 : c.kept;
        ASSERT_EQ(tallyChildren.size(), tallyKept + (c.tallyMore.empty() ? 0 : 1));
        ASSERT_EQ(codeChildren.size(), codeKept + (c.codeMore.empty() ? 0 : 1));
        for (const auto& node : nodes) {
            SCOPED_TRACE(node.Key);
            // The "more" node carries the suffix _More, is the last child of its parent, and has
            // no FindingPlace.
            if (node.Key == "ErreurDectee_2_More") {
                EXPECT_EQ(node.Text, c.tallyMore);
                EXPECT_EQ(tallyChildren.back(), node.Key); // the last child
                EXPECT_FALSE(node.Finding);
            } else if (node.Key == "Findings_short-line_More") {
                EXPECT_EQ(node.Text, c.codeMore);
                EXPECT_EQ(codeChildren.back(), node.Key);
                EXPECT_FALSE(node.Finding);
            }
        }
    }
}

// The repairs made in the copy: a "Repairs" node after "Findings", one node per kept repair in
// file order with its place and its "repaired-" code, then how many more were made.
TEST(AnalysisTreeTest, RepairsAfterTheFindingsInBothLanguages)
{
    engine::FindingList findings;
    findings.Add({engine::FindingCode::TerminateCount, 12, 25, {"9", "P", "2"}});
    engine::FindingList repairs(1); // one of each code kept
    repairs.Add({engine::FindingCode::ControlCharacter, 10, 24, {"1"}});
    repairs.Add({engine::FindingCode::TerminateCount, 12, 25, {"P0000009", "P0000002", "P"}});
    repairs.Add({engine::FindingCode::TerminateCount, 12, 17, {"D0000009", "D0000004", "D"}});
    struct Case
    {
        Language language;
        std::vector<std::string> texts; // "Repairs" and its children
    };
    const Case cases[] = {
        {Language::Neutral,
         {"Repairs", "Line 10: 1 TAB(s) made blanks",
          "Line 12: T line's count of P lines \"P0000009\" \xE2\x86\x92 \"P0000002\", the "
          "number in the copy",
          "\xE2\x80\xA6 and 1 more"}},
        {Language::French,
         {"R\xC3\xA9parations",
          "Ligne 10 : 1 tabulation(s) chang\xC3\xA9"
          "e(s) en blancs",
          "Ligne 12 : Compte des lignes P de la ligne T \"P0000009\" \xE2\x86\x92 "
          "\"P0000002\", le nombre de la copie",
          "\xE2\x80\xA6 et 1 de plus"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.front());
        const auto table = Table(c.language);
        const auto nodes =
            BuildAnalysisTree(engine::AnalysisResult{}, NamedState(c.language), table, &findings,
                              WordFindingsWith(table), &repairs, WordRepairsWith(table));
        std::vector<std::string> texts;
        std::size_t findingsAt = 0;
        std::size_t repairsAt = 0;
        // Records where Findings and Repairs stand and collects the Repairs text with its direct
        // children, in node order.
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].Key == "Findings")
                findingsAt = i;
            if (nodes[i].Key == "Repairs") {
                repairsAt = i;
                texts.push_back(nodes[i].Text);
            }
            if (nodes[i].ParentKey == "Repairs")
                texts.push_back(nodes[i].Text);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_GT(repairsAt, findingsAt);
        // The first repair's node comes right after the Repairs node. Its FindingPlace takes the
        // repair's line and column, and its code prefixed with "repaired-".
        const auto& first = nodes[repairsAt + 1];
        ASSERT_TRUE(first.Finding);
        EXPECT_EQ(first.Finding->Code, "repaired-control-character");
        EXPECT_EQ(first.Finding->Line, 10u);
        EXPECT_EQ(first.Finding->Column, 24u);
    }
    // Nothing repaired, no node.
    const engine::FindingList none;
    // An empty repairs list gives no Repairs node even when a list is passed.
    for (const auto& node :
         BuildAnalysisTree(engine::AnalysisResult{}, NamedState(Language::Neutral),
                           Table(Language::Neutral), &findings, {}, &none, {}))
        EXPECT_NE(node.Key, "Repairs");
}

// The nodes of findings know where their finding is; no other node does.
TEST(AnalysisTreeTest, FindingNodesCarryTheirPlace)
{
    engine::FindingList findings;
    findings.Add({engine::FindingCode::LineTooLong, 2, 81, {"81"}});
    findings.Add({engine::FindingCode::TerminateCount, 12, 17, {"12", "D", "14"}});
    findings.Add({engine::FindingCode::ScanStopped, 30, 74, {}});
    auto state = NamedState(Language::French);
    engine::CountFault(state.ErrorTally, engine::ErrorSlot::LineTooLong);
    engine::CountFault(state.ErrorTally, engine::ErrorSlot::ScanStopped);
    engine::AnalysisResult record;
    record.StoppedAtLine = 30;
    record.Stop = {.Status = engine::ScanStatus::SequenceNumberOutOfRange, .Line = 30};
    const auto nodes = BuildAnalysisTree(record, state, Table(Language::French), &findings,
                                         WordFindingsWith(Table(Language::French)));
    // Collects every node that has a FindingPlace. Map equality then shows that exactly these
    // three nodes carry one.
    std::map<std::string, FindingPlace> places;
    for (const auto& node : nodes) {
        if (node.Finding)
            places[node.Key] = *node.Finding;
    }
    EXPECT_EQ(
        places,
        (std::map<std::string, FindingPlace>{
            {"ErreurDectee_3_1",
             {2, 81, "line-too-long", "Ligne de 81 caract\xC3\xA8res, plus de 80"}},
            {"ErreurDectee_9_Line",
             {30, 74, "scan-stopped", "num\xC3\xA9ro de s\xC3\xA9quence hors limites"}},
            {"Findings_terminate-count_1",
             {12, 17, "terminate-count", "La ligne T compte 12 lignes D ; le fichier en a 14"}},
        }));
    // The line where the scan stopped is told in the user's language too.
    for (const auto& node : nodes) {
        if (node.Key == "ErreurDectee_9_Line") {
            EXPECT_EQ(node.Text, "Ligne 30 : num\xC3\xA9ro de s\xC3\xA9quence hors limites");
        }
    }
}

TEST(GeneralNumberTest, ShortestFormUpTo15Digits)
{
    // -0.0 prints without a sign. 0.0001 stays plain but 0.00001 takes an exponent. A 15-digit
    // integer stays plain but 1e15 (16 digits) does not. 1/3 is cut to 15 significant digits. 0.1
    // + 0.2 prints "0.3" because rounding to 15 digits hides the binary error.
    const std::pair<double, const char*> cases[] = {
        {1, "1"},
        {0.5, "0.5"},
        {0, "0"},
        {-0.0, "0"},
        {-2.25, "-2.25"},
        {1e20, "1E+20"},
        {1.5e-7, "1.5E-07"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {25.4, "25.4"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345, "123456789012345"},
        {1e15, "1E+15"},
        {100, "100"},
        {0.1 + 0.2, "0.3"},
    };
    for (const auto& [value, text] : cases) {
        // Names the expected text so that a failure shows which case broke.
        SCOPED_TRACE(text);
        EXPECT_EQ(GeneralNumber(value), text);
    }
}

} // namespace
} // namespace report
