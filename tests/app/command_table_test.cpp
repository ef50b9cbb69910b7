/*
 * Checks the two menu bars, the command texts, the toolbar and the rules that gray or check
 * commands. The helpers walk the MenuNode trees: they collect ids to compare the bars, or find a
 * popup by its title at any depth. The rule tests fill a UiState by hand and pass it to
 * UpdateCommand, PopupEnabled or ModelMenuFirstCommand, so they need no window.
 */
#include "app/command_table.h"

#include <gtest/gtest.h>
#include <set>

namespace quarvel {
namespace {

// Recurses into the children of each node, so commands in nested popups are found too; nodes of
// other kinds add no id themselves. Since ids is a set, a command placed twice still counts once:
// the count checks below prove presence, not uniqueness.
void CollectIds(const std::vector<MenuNode>& nodes, std::set<int>& ids)
{
    for (const MenuNode& n : nodes) {
        if (n.kind == MenuNode::kCommand) {
            ids.insert(n.id);
        }
        CollectIds(n.children, ids);
    }
}

std::vector<std::string> Titles(int resource)
{
    std::vector<std::string> titles;
    for (const MenuNode& n : MenuBar(resource)) {
        titles.push_back(n.text);
    }
    return titles;
}

// Depth-first search in menu order; the first popup with exactly this title wins, "&" included.
// The result points into nodes and is valid only while that tree lives. Callers below keep it
// after the MenuBar() call has ended, so MenuBar has to hand out a lasting tree, not a temporary.
const MenuNode* FindPopup(const std::vector<MenuNode>& nodes, const std::string& title)
{
    for (const MenuNode& n : nodes) {
        if (n.kind == MenuNode::kPopup && n.text == title) {
            return &n;
        }
        if (const MenuNode* inner = FindPopup(n.children, title)) {
            return inner;
        }
    }
    return nullptr;
}

TEST(MenuBars, PopupsAndTheItemsOnlyTheDocumentMenuHas)
{
    EXPECT_EQ(Titles(kMenuNoDocument),
              (std::vector<std::string>{"&File", "&View", "&Model", "&Run", "Re&ndering",
                                        "&Options", "&Help"}));
    EXPECT_EQ(Titles(kMenuDocument),
              (std::vector<std::string>{"&File", "&Edit", "&View", "&Model", "&Run", "Re&ndering",
                                        "&Options", "&Window", "&Help"}));

    std::set<int> without, with;
    CollectIds(MenuBar(kMenuNoDocument), without);
    CollectIds(MenuBar(kMenuDocument), with);
    for (int id : {kCmdFileClose, kCmdFileSave, kCmdFileSaveAs, kCmdFilePrint, kCmdEditUndo,
                   kCmdEditFind, kCmdWindowCascade}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(without.count(id), 0u);
        EXPECT_EQ(with.count(id), 1u);
    }
    // Every command of the table is reachable from the document menu, except the Model menu's
    // alternative first item, which replaces "&Add Object" when the menu opens.
    for (const CommandInfo& c : CommandTable()) {
        // kCmdFileMru1 is skipped as well, so this loop says nothing about whether the menu holds
        // it.
        if (c.id != kCmdModelObjects && c.id != kCmdFileMru1) {
            EXPECT_EQ(with.count(c.id), 1u) << c.text;
        }
    }
    const MenuNode* ray = FindPopup(MenuBar(kMenuDocument), "&Ray Tracing");
    ASSERT_NE(ray, nullptr);
    EXPECT_TRUE(ray->grayedInResource);
    EXPECT_NE(FindPopup(MenuBar(kMenuNoDocument), "Edi&tor"), nullptr);
    EXPECT_NE(FindPopup(MenuBar(kMenuNoDocument), "&Quarvel"), nullptr);
}

TEST(MenuBars, TextsToolbarAndAccelerators)
{
    EXPECT_STREQ(FindCommand(kCmdFileNew)->text, "&New\tCtrl+N");
    EXPECT_STREQ(FindCommand(kCmdAppExit)->text, "E&xit\tAlt+F4");
    EXPECT_STREQ(FindCommand(kCmdEditClear)->text, "Delete\tDel");
    EXPECT_STREQ(FindCommand(kCmdAppAbout)->text, "&About Quarv....");
    EXPECT_STREQ(FindCommand(kCmdFileNew)->prompt, "Create a new document");
    EXPECT_STREQ(FindCommand(kCmdRunCompile)->prompt, "");  // run commands have no prompt
    // The whole vector is compared, so moving a button fails here just as adding one does.
    EXPECT_EQ(ToolbarButtons(),
              (std::vector<int>{57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 57664}));
    EXPECT_EQ(Accelerators().size(), 16u);
}

TEST(UpdateRules, EmptyModelGraysObjectItemsOnly)
{
    // The two states differ only in the object count, 0 against 1, so a different answer for the
    // same command can come from nothing else.
    UiState empty;
    UiState one;
    one.objectCount = 1;
    const int objectItems[] = {kCmdModelXAssign,   kCmdModelFAssign,           kCmdModelParameters,
                               kCmdModelTransform, kCmdModelTimeVars,          kCmdModelTimeCurve,
                               kCmdModelGroupVars, kCmdRenderObjectProperties, kCmdPolyGrids,
                               kCmdPolyAxesBox,    kCmdPolyObjectColor,        kCmdRayObjectColor};
    for (int id : objectItems) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(UpdateCommand(id, empty, true).enabled);
        EXPECT_TRUE(UpdateCommand(id, one, true).enabled);
        // The last argument says whether the command has a handler. Without one it stays gray even
        // in the state that enabled it a line earlier.
        EXPECT_FALSE(UpdateCommand(id, one, false).enabled);  // no handler yet: grayed
    }
    for (int id : {kCmdModelSpace, kCmdRenderPointOfView, kCmdPolyRenderQuality, kCmdPolyBackground,
                   kCmdPolyImageSize, kCmdOptionsLibrary}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(UpdateCommand(id, empty, true).enabled);
    }
    // Gray even with an object and a handler, so neither of the two is enough to enable these.
    for (int id :
         {kCmdPolyLightSources, kCmdRayLightSources, kCmdOptionsColors, kCmdHelpContents}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(UpdateCommand(id, one, true).enabled);
    }

    const MenuNode* ray = FindPopup(MenuBar(kMenuDocument), "&Ray Tracing");
    const MenuNode* poly = FindPopup(MenuBar(kMenuDocument), "&Polygonization");
    EXPECT_FALSE(PopupEnabled(*ray, empty));
    // Enabled although this popup has grayedInResource set, as the first test shows: the state
    // overrides the flag from the resource.
    EXPECT_TRUE(PopupEnabled(*ray, one));
    EXPECT_TRUE(PopupEnabled(*poly, empty));
}

TEST(UpdateRules, DocumentEditorAndCheckMarks)
{
    // The state grows in steps: nothing open, then a document and recent files, then the text
    // flags. A command that is refused at one step and accepted at the next depends on something
    // set in between.
    UiState s;
    EXPECT_FALSE(UpdateCommand(kCmdRunCompile, s, true).enabled);
    EXPECT_FALSE(UpdateCommand(kCmdFileSave, s, true).enabled);
    EXPECT_TRUE(UpdateCommand(kCmdFileNew, s, true).enabled);
    EXPECT_FALSE(UpdateCommand(kCmdFileMru1, s, true).enabled);
    s.activeDocument = true;
    s.recentFiles = true;
    EXPECT_TRUE(UpdateCommand(kCmdRunCompile, s, true).enabled);
    EXPECT_TRUE(UpdateCommand(kCmdFileMru1, s, true).enabled);
    EXPECT_FALSE(UpdateCommand(kCmdEditCopy, s, true).enabled);
    EXPECT_FALSE(UpdateCommand(kCmdEditRepeat, s, true).enabled);
    // Set together, so the checks below do not tell which of the flags each command needs.
    s.hasSelection = s.hasText = s.findStringSet = s.canUndo = true;
    EXPECT_TRUE(UpdateCommand(kCmdEditCopy, s, true).enabled);
    EXPECT_TRUE(UpdateCommand(kCmdEditRepeat, s, true).enabled);
    EXPECT_TRUE(UpdateCommand(kCmdEditUndo, s, true).enabled);

    s.referenceVisible = true;
    // A hidden toolbar keeps its item checkable but unchecked, the opposite of the built-ins item
    // above, so both values of the check mark are covered.
    s.toolbarVisible = false;
    const CommandState builtins = UpdateCommand(kCmdViewBuiltins, s, true);
    EXPECT_TRUE(builtins.enabled && builtins.checkable && builtins.checked);
    const CommandState toolbar = UpdateCommand(kCmdViewToolbar, s, true);
    EXPECT_TRUE(toolbar.checkable && !toolbar.checked);
}

TEST(UpdateRules, ModelMenuFirstItem)
{
    // Either an object or an open window is enough for kCmdModelObjects; kCmdModelAddObject is
    // expected only when the count is 0 and the window is closed.
    struct Row
    {
        int objects;
        bool windowOpen;
        int expected;
    } rows[] = {
        {0, false, kCmdModelAddObject},
        {1, false, kCmdModelObjects},
        {0, true, kCmdModelObjects},  // all objects removed while the window is still open
    };
    for (const Row& r : rows) {
        UiState s;
        s.objectCount = r.objects;
        s.objectsWindowOpen = r.windowOpen;
        EXPECT_EQ(ModelMenuFirstCommand(s), r.expected) << r.objects << " " << r.windowOpen;
    }
    EXPECT_STREQ(FindCommand(kCmdModelAddObject)->text, "&Add Object");
    EXPECT_STREQ(FindCommand(kCmdModelObjects)->text, "&Objects");
}

}  // namespace
}  // namespace quarvel
