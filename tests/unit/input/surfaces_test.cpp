// Every ribbon label and panel button, pressed and released over it, raises the flag of the
// key or step it stands for; a release elsewhere raises nothing.
#include "input/surfaces.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/null_backend.h"
#include "screen/panel.h"

namespace brimlow {
namespace {

class Surfaces : public ::testing::Test {
  protected:
    Surfaces() : con(backend) {
        con.ControlCharacters(false);
        con.NewScreen(100, 49);
        s.XDIMCOL = 100;
        s.YDIMROW = 48;
        s.FILECOUNT = 48;
        s.FILEARRAY.assign(48, std::string(100, 'x'));
    }
    // Button 1 pressed in one pass and released in the next with the pointer on (column, row).
    void click(int64_t column, int64_t row) {
        s.HORMP = column;
        s.VERMP = row;
        s.BUTTONDOWN1 = -1;
        panel_and_ribbon(s, con, commands);
        s.BUTTONDOWN1 = 0;
        panel_and_ribbon(s, con, commands);
    }
    // The flags a click may raise, as one text ("F2 Dn" ...), cleared afterwards.
    std::string raised() {
        std::string out;
        struct Flag {
            const char* name;
            int64_t State::*flag;
        };
        for (const Flag& f :
             {Flag{"Top", &State::SCROLLRIBBONTOP}, Flag{"PgUp", &State::SCROLLRIBBONPGUP},
              Flag{"Up", &State::SCROLLRIBBONUP}, Flag{"Dn", &State::SCROLLRIBBONDN},
              Flag{"PgDn", &State::SCROLLRIBBONPGDN}, Flag{"End", &State::SCROLLRIBBONEND},
              Flag{"F1", &State::ISF1RELEASED_FLAG}, Flag{"F2", &State::ISF2RELEASED_FLAG},
              Flag{"F3", &State::ISF3RELEASED_FLAG}, Flag{"F4", &State::ISF4RELEASED_FLAG},
              Flag{"Enter", &State::ISENTERRELEASED_FLAG},
              Flag{"LShift", &State::DOUBLE_LSHIFTKEY}}) {
            if (s.*f.flag == 0) continue;
            if (!out.empty()) out += " ";
            out += f.name;
            s.*f.flag = 0;
        }
        return out;
    }
    console::NullBackend backend;
    console::Console con;
    State s;
    PointerCommands commands;
    int toggles = 0;
};

TEST_F(Surfaces, RibbonLabelsRaiseTheirKeysAndSteps) {
    struct Case {
        int64_t row;
        const char* raises;
    };
    for (const Case& c :
         {Case{2, "Top"}, Case{5, "PgUp"}, Case{11, "Up"}, Case{13, "F1"}, Case{14, "F2"},
          Case{15, "F3"}, Case{16, "F4"}, Case{18, "Enter"}, Case{39, "Dn"}, Case{44, "PgDn"},
          Case{48, "End"}, Case{4, ""}, Case{17, ""}, Case{30, ""}, Case{49, ""}}) {
        click(99, c.row);
        EXPECT_EQ(raised(), c.raises) << c.row;
        EXPECT_EQ(s.SCROLLBARFLAG, 1);
    }
    click(50, 14);  // outside the three columns: no ribbon
    EXPECT_EQ(raised(), "");
    EXPECT_EQ(s.SCROLLBARFLAG, 0);
}

TEST_F(Surfaces, PanelButtonsRaiseTheirKeysAndStepsAndTheModeButtonToggles) {
    commands.tree_file_toggle = [this](State& st, console::Console&) {
        ++toggles;
        st.DOUBLE_LSHIFTKEY = 0;
    };
    s.SHOWRIGHTSIDEPANEL = 1;
    serve_panel_request(s, con);
    ASSERT_EQ(s.XDIMCOL, 55);
    struct Case {
        int64_t row;
        const char* raises;
    };
    for (const Case& c :
         {Case{4, "Top"}, Case{7, "PgUp"}, Case{9, "Up"}, Case{14, "F1"}, Case{16, "F2"},
          Case{21, "F3"}, Case{23, "F4"}, Case{26, "Enter"}, Case{41, "Dn"}, Case{44, "PgDn"},
          Case{48, "End"}, Case{12, ""}, Case{36, ""}}) {
        click(70, c.row);
        EXPECT_EQ(raised(), c.raises) << c.row;
    }
    click(57, 7);  // the panel's edge beside the PgUp button
    EXPECT_EQ(raised(), "");
    EXPECT_EQ(toggles, 0);
    click(70, 29);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(raised(), "");
    // The quit button ends the program.
    EXPECT_THROW(click(70, 32), console::ProgramExit);
}

}  // namespace
}  // namespace brimlow
