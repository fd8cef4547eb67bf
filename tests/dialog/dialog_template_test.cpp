// The console dialog's template as the resource compiler built it: the dialog's frame, font and
// title, then each control's number, class, text, rectangle in dialog units and style; and the
// same dialog created on a display, its rectangles mapped with MapDialogRect.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "text_win32.hpp"
#include "window_layout.h"

namespace quorvel::test {
namespace {

// One row per control, in the resource's own order: both tests walk this table by index, so
// reordering it breaks them. Every bit of required_style must be set and every bit of
// forbidden_style clear; other style bits are left free.
struct ExpectedControl {
    int id;
    const wchar_t* class_name;
    WORD class_atom;  // the predefined class's number in a template
    const char* text;
    RECT units;  // left, top, width, height
    DWORD required_style;
    DWORD forbidden_style;
};

// Built once on first call, as a function-local static, so the reference it returns stays valid
// for the rest of the run.
const std::vector<ExpectedControl>& expected_controls() {
    static const std::vector<ExpectedControl> controls = {
        {IDC_GROUP,
         L"Button",
         0x80,
         "Répertoire système et répertoire de travail",
         {5, 5, 280, 90},
         BS_GROUPBOX | BS_CENTER,
         WS_TABSTOP},
        {IDC_SYSTEM_BROWSE,
         L"Button",
         0x80,
         "Parcourir...",
         {230, 34, 50, 15},
         BS_PUSHBUTTON | WS_TABSTOP,
         BS_DEFPUSHBUTTON},
        {IDC_WORK_BROWSE,
         L"Button",
         0x80,
         "Parcourir...",
         {230, 74, 50, 15},
         BS_PUSHBUTTON | WS_TABSTOP,
         BS_DEFPUSHBUTTON},
        {IDC_SYSTEM_EDIT,
         L"Edit",
         0x81,
         "",
         {10, 19, 270, 10},
         ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP,
         ES_MULTILINE | ES_READONLY},
        {IDC_WORK_EDIT,
         L"Edit",
         0x81,
         "",
         {10, 59, 270, 10},
         ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP,
         ES_MULTILINE | ES_READONLY},
        {IDC_SYSTEM_TEXT,
         L"Static",
         0x82,
         "Le répertoire système émule la disquette A: du serveur",
         {10, 32, 200, 10},
         SS_LEFT,
         SS_CENTER | SS_RIGHT | WS_TABSTOP},
        {IDC_SYSTEM_HINT,
         L"Static",
         0x82,
         "Sélectionnez un fichier quelconque de ce répertoire...",
         {10, 42, 200, 10},
         SS_LEFT,
         SS_CENTER | SS_RIGHT | WS_TABSTOP},
        {IDC_WORK_TEXT,
         L"Static",
         0x82,
         "Le répertoire de travail émule la disquette B: du serveur",
         {10, 72, 200, 10},
         SS_LEFT,
         SS_CENTER | SS_RIGHT | WS_TABSTOP},
        {IDC_WORK_HINT,
         L"Static",
         0x82,
         "Sélectionnez un fichier quelconque de ce répertoire...",
         {10, 82, 200, 10},
         SS_LEFT,
         SS_CENTER | SS_RIGHT | WS_TABSTOP},
        // The list reports clicks, scrolls both ways, is not sorted and takes no focus by Tab.
        {IDC_EVENT_LOG,
         L"ListBox",
         0x83,
         "",
         {5, 105, 280, 200},
         LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_HSCROLL,
         LBS_SORT | WS_TABSTOP},
        {IDC_VERSION,
         L"Static",
         0x82,
         "Version 2009.09",
         {5, 305, 280, 10},
         SS_LEFT,
         SS_CENTER | SS_RIGHT | WS_TABSTOP},
        // The status line: empty until the window's initialisation tells how the service runs.
        {IDC_STATUS,
         L"Static",
         0x82,
         "",
         {5, 316, 280, 40},
         SS_LEFT | SS_NOPREFIX,
         SS_CENTER | SS_RIGHT | WS_TABSTOP},
    };
    return controls;
}

// Reads a classic DLGTEMPLATE, as the resource compiler writes a DIALOG statement.
class TemplateReader {
  public:
    // The reader keeps no end. How far it goes is set only by the counts and zero terminators read
    // from the template itself.
    explicit TemplateReader(const BYTE* bytes) : at_(bytes) {}

    template <typename T>
    T take() {
        // memcpy reads T whatever the alignment of at_, since the strings before a field leave it
        // only WORD-aligned.
        T value;
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    // A text or an ordinal (0xFFFF then a number); an ordinal is returned as "#number".
    std::wstring text_or_ordinal() {
        const WORD first = take<WORD>();
        // An ordinal such as FFFF 0080 comes back as "#128". A first WORD of 0 is an empty text,
        // which is how the template marks "no menu" and "default class".
        if (first == 0xFFFF) {
            return L"#" + std::to_wstring(take<WORD>());
        }
        std::wstring text;
        // Text is UTF-16 WORDs up to and including a 0 WORD. The terminator is consumed, so at_
        // ends just past it.
        for (WORD c = first; c != 0; c = take<WORD>()) {
            text.push_back(static_cast<wchar_t>(c));
        }
        return text;
    }
    // Alignment counts from base, the template's start, not from the absolute address. From offset
    // 70 with to = 4 it stops at 72.
    void align(std::size_t to, const BYTE* base) {
        while (static_cast<std::size_t>(at_ - base) % to != 0) {
            ++at_;
        }
    }

  private:
    const BYTE* at_;
};

const BYTE* dialog_template() {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    // Type 5 is RT_DIALOG. A null module handle means the test executable itself, so the dialog
    // resource must be linked into it. A missing resource gives nullptr, which the test asserts
    // against.
    const HRSRC found = ::FindResourceW(module, QUORVEL_DIALOG_WIDE, MAKEINTRESOURCEW(5));
    if (found == nullptr) {
        return nullptr;
    }
    return static_cast<const BYTE*>(::LockResource(::LoadResource(module, found)));
}

TEST(DialogTemplate, FrameFontTitleAndEveryControlAsDesigned) {
    const BYTE* base = dialog_template();
    ASSERT_NE(base, nullptr) << "no dialog resource QUORVEL";
    TemplateReader reader(base);
    // DLGTEMPLATE fields come in this fixed order: style, extended style, item count, x, y, cx,
    // cy.
    const auto style = reader.take<DWORD>();
    reader.take<DWORD>();  // extended style
    const auto count = reader.take<WORD>();
    const auto x = reader.take<short>();
    const auto y = reader.take<short>();
    const auto width = reader.take<short>();
    const auto height = reader.take<short>();
    EXPECT_EQ(style & (DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT),
              static_cast<DWORD>(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT));
    // No resizing frame and no minimise or maximise box.
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
    EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{30, 20, 290, 360}));
    EXPECT_EQ(reader.text_or_ordinal(), L"");   // no menu
    EXPECT_EQ(reader.text_or_ordinal(), L"");   // the dialog class
    EXPECT_EQ(reader.text_or_ordinal(), L" ");  // the title until initialisation
    // The point size and face name are present only because DS_SETFONT is set, which the check
    // above requires.
    EXPECT_EQ(reader.take<WORD>(), 8);
    EXPECT_EQ(reader.text_or_ordinal(), L"MS Sans Serif");

    const auto& expected = expected_controls();
    // The loop trusts the table for how many items to read, so the count must match first or the
    // reader would run past the last item.
    ASSERT_EQ(count, expected.size());
    for (const ExpectedControl& control : expected) {
        SCOPED_TRACE(control.id);
        // Each DLGITEMTEMPLATE starts on a DWORD boundary. The strings of the item before can
        // leave at_ two bytes short of it.
        reader.align(4, base);
        const auto item_style = reader.take<DWORD>();
        reader.take<DWORD>();
        // A braced list evaluates its calls left to right, so x, y, cx and cy land in left, top,
        // right and bottom in that order.
        const RECT units{reader.take<short>(), reader.take<short>(), reader.take<short>(),
                         reader.take<short>()};
        // The id is a WORD; the cast to short lets an id written as 0xFFFF compare equal to -1.
        EXPECT_EQ(static_cast<short>(reader.take<WORD>()), control.id);
        // Predefined classes are stored as ordinals, so 0x80 must read back as "#128".
        EXPECT_EQ(reader.text_or_ordinal(), L"#" + std::to_wstring(control.class_atom));
        EXPECT_EQ(utf8_text(reader.text_or_ordinal()), control.text);
        // Only the creation-data size WORD is read. The next item's align call starts from just
        // after it.
        reader.take<WORD>();  // creation data
        EXPECT_EQ((std::vector<LONG>{units.left, units.top, units.right, units.bottom}),
                  (std::vector<LONG>{control.units.left, control.units.top, control.units.right,
                                     control.units.bottom}));
        // Each control must be a visible child, on top of its own required bits.
        EXPECT_EQ(item_style & (WS_CHILD | WS_VISIBLE), static_cast<DWORD>(WS_CHILD | WS_VISIBLE));
        EXPECT_EQ(item_style & control.required_style, control.required_style);
        EXPECT_EQ(item_style & control.forbidden_style, 0u);
    }
}

// Handles nothing but WM_INITDIALOG: TRUE lets the dialog manager give the default focus. The
// created dialog therefore shows only what the template and the dialog manager make of it.
INT_PTR CALLBACK plain_procedure(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST(DialogTemplate, CreatedOnTheDisplayEachControlHasItsClassTextAndPlace) {
    const HWND dialog = ::CreateDialogParamW(::GetModuleHandleW(nullptr), QUORVEL_DIALOG_WIDE,
                                             nullptr, plain_procedure, 0);
    ASSERT_NE(dialog, nullptr) << "the dialog cannot be created (is there a display?)";

    // WM_GETFONT returns the font the dialog manager made from the template's DS_SETFONT face.
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
    LOGFONTW face{};
    ASSERT_NE(::GetObjectW(font, sizeof face, &face), 0);
    EXPECT_STREQ(face.lfFaceName, L"MS Sans Serif");

    // Controls in the template's order: the group box has no number of its own to be found by.
    std::vector<HWND> children;
    // Children are created in template order and GW_HWNDNEXT walks them in that order, so index i
    // matches the table's row i.
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    const auto& expected = expected_controls();
    ASSERT_EQ(children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedControl& control = expected[i];
        SCOPED_TRACE(control.id);
        const HWND child = children[i];
        // Same short cast as in the template test, for an id of 0xFFFF.
        EXPECT_EQ(static_cast<short>(::GetDlgCtrlID(child)), control.id);
        wchar_t class_name[64] = {};
        ::GetClassNameW(child, class_name, 64);
        // Compared without regard to case, since the system may report a class as "Button" or as
        // "BUTTON".
        EXPECT_EQ(::lstrcmpiW(class_name, control.class_name), 0) << utf8_text(class_name);
        wchar_t text[128] = {};
        ::GetWindowTextW(child, text, 128);
        EXPECT_EQ(utf8_text(text), control.text);

        // Position and size each map on their own, as the dialog manager maps them.
        RECT wanted = control.units;
        // MapDialogRect scales all four fields by the dialog's base units. Since right and bottom
        // hold width and height, they come out as pixel sizes, not corners.
        ASSERT_TRUE(::MapDialogRect(dialog, &wanted));
        RECT placed{};
        ::GetWindowRect(child, &placed);
        ::MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&placed), 2);
        std::vector<LONG> place{placed.left, placed.top, placed.right - placed.left,
                                placed.bottom - placed.top};
        // With a wanted height of 330 pixels and 13-pixel lines, a placed height of 325 passes,
        // since 317 < 325 ≤ 330.
        if (control.id == IDC_EVENT_LOG) {
            // A list shows whole lines: its height is cut to a multiple of a line's.
            const auto line = static_cast<LONG>(::SendMessageW(child, LB_GETITEMHEIGHT, 0, 0));
            EXPECT_LE(place[3], wanted.bottom);
            EXPECT_GT(place[3], wanted.bottom - line);
            // The height is overwritten with the wanted one, so the whole-vector comparison below
            // still checks left, top and width.
            place[3] = wanted.bottom;
        }
        EXPECT_EQ(place, (std::vector<LONG>{wanted.left, wanted.top, wanted.right, wanted.bottom}));
    }
    ::DestroyWindow(dialog);
}

}  // namespace
}  // namespace quorvel::test
