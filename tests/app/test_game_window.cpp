// The real game window under Xvfb, played from the keyboard.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include <vector>

#include "GameWindow.h"
#include "adapt.h"
#include "nn.h"
#include "HelpPage.h"
#include "HelpWindow.h"
#include "Settings.h"
#include "TipWindow.h"
#include "TitlePanel.h"
#include "events.h"
#include "words.h"

namespace {

char KeyOf(int colour) {
    for (const ColourInfo &c : kPalette)
        if (c.value == colour) return c.key ? c.key : '?';
    return '?';
}

bool CellShows(const wxBitmap &board, const wxBitmap &frame, int x, int y) {
    wxImage b = board.ConvertToImage(), f = frame.ConvertToImage();
    for (int j = 0; j < f.GetHeight(); ++j)
        for (int i = 0; i < f.GetWidth(); ++i)
            if (b.GetRed(x + i, y + j) != f.GetRed(i, j) || b.GetGreen(x + i, y + j) != f.GetGreen(i, j) ||
                b.GetBlue(x + i, y + j) != f.GetBlue(i, j))
                return false;
    return true;
}

std::string Slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Window : public ::testing::Test {
protected:
    std::string dir;
    GameWindow *w = nullptr;

    void SetUp() override {
        char tmpl[] = "/tmp/tarkabab-window-XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        unsetenv("TARKABAB_STATE_DUMP");
    }
    void TearDown() override {
        Close();
        std::system(("rm -rf " + dir).c_str());
    }
    void Open() {
        w = new GameWindow(nullptr, GameWindow::kTitle, 160, 50, 200, 100);
        w->Show();
        Settle();
    }
    void Close() {
        if (!w) return;
        if (!wxTheApp->IsScheduledForDestruction(w)) w->Destroy();
        Settle();
        w = nullptr;
    }
    static void Settle() {
        for (int k = 0; k < 3; ++k) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            wxTheApp->ProcessIdle();
        }
    }
    void Keys(const std::string &keys) {
        for (char c : keys) Key(c);
    }
    void Key(int code) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(key);
        wxTheApp->ProcessPendingEvents();
    }
    std::string TipText() const { return std::string(w->Tip()->TipText().utf8_str()); }
    std::string ConfigFile() const { return dir + "/Vextorn/" + std::string(wxTheApp->GetAppName().utf8_str()) + ".conf"; }
};

TEST_F(Window, FirstRunOpensTheBoardTipAndHelp) {
    Open();
    int strip = w->Title()->GetSize().y;
    EXPECT_GT(strip, 10);
    EXPECT_EQ(w->GetClientSize(), wxSize(222, 414 + strip));
    EXPECT_EQ(w->BoardControl()->GetRect(), wxRect(0, strip, 222, 414));
    EXPECT_EQ(w->GetPosition(), wxPoint(160, 50));
    EXPECT_TRUE(w->Help()->IsShown());
    EXPECT_EQ(w->Help()->GetPosition(), wxPoint(390, 50));
    EXPECT_EQ(w->Help()->GetSize(), wxSize(430, 440));
    EXPECT_EQ(TipText(), "Szia! \nKezdheted a játékot!");
    EXPECT_TRUE(w->Tip()->IsShown());
    EXPECT_LT(w->Tip()->GetPosition().x, 160) << "tip window on the left";
    EXPECT_EQ(w->GetListeningState(), GameWindow::kStarting) << "no listener: starting for good";
    EXPECT_EQ(w->Sensitivity(), 30.0f);
}

TEST_F(Window, AKeyDrawsItsBallAndF1TogglesHelp) {
    Open();
    const BoardView &board = w->Board();
    Key('p');
    EXPECT_TRUE(CellShows(w->BoardBitmap(), board.BallFrame(1), 10, 52));
    Key('K');
    EXPECT_TRUE(CellShows(w->BoardBitmap(), board.BallFrame(8), 42, 52));
    Key(WXK_BACK);
    EXPECT_TRUE(CellShows(w->BoardBitmap(), board.BallFrame(BoardView::kEmpty), 42, 52));
    EXPECT_TRUE(w->Help()->IsShown());
    Key(WXK_F1);
    EXPECT_FALSE(w->Help()->IsShown());
    Key(WXK_F1);
    EXPECT_TRUE(w->Help()->IsShown());
    // The listener exists even without a sound server (it retries), so the
    // sensitivity keys step its threshold by 5 dB and show it.
    Key(WXK_UP);
    EXPECT_EQ(TipText(), "Érzékenység: 35 dB");
    Key(WXK_DOWN);
    Key(WXK_NUMPAD_SUBTRACT);
    EXPECT_EQ(TipText(), "Érzékenység: 25 dB");
    EXPECT_FLOAT_EQ(w->Sensitivity(), 30.0f);  // the window keeps its copy until listening stops
}

TEST_F(Window, PlayAWholeGameAndWin) {
    std::string dump = dir + "/state.txt";
    setenv("TARKABAB_STATE_DUMP", dump.c_str(), 1);
    Open();
    const GameModel *model = w->GetDialogue()->Model();
    int secret[4];
    for (int i = 0; i < 4; ++i) secret[i] = model->GetSecret(i);
    // A first guess that cannot win: every ball a colour not in the code.
    int miss = 1;
    for (const ColourInfo &c : kPalette) {
        if (c.value == 7) continue;  // orange's key depends on the state; keep it simple
        bool used = false;
        for (int s : secret) used |= s == c.value;
        if (!used && c.key) {
            miss = c.value;
            break;
        }
    }
    Keys(std::string(4, KeyOf(miss)));
    Key(WXK_RETURN);
    EXPECT_EQ(model->CurrentRow(), 1);
    EXPECT_TRUE(CellShows(w->BoardBitmap(), w->Board().PegFrame(0), 138, 52));
    for (int s : secret) Key(KeyOf(s));
    Key(WXK_RETURN);
    EXPECT_EQ(TipText(), "Éljen, éljen!");
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(CellShows(w->BoardBitmap(), w->Board().BallFrame(secret[i]), 10 + 32 * i, 10)) << i;
        EXPECT_TRUE(CellShows(w->BoardBitmap(), w->Board().BallFrame(secret[i]), 10 + 32 * i, 84)) << i;
    }
    EXPECT_TRUE(CellShows(w->BoardBitmap(), w->Board().PegFrame(2), 138, 84));
    std::string state = Slurp(dump);
    EXPECT_NE(state.find("entry=-2\n"), std::string::npos) << state;
    EXPECT_NE(state.find("tip=Éljen, éljen!\n"), std::string::npos) << state;
    // A new game starts at once after a win.
    Key('u');
    EXPECT_EQ(TipText(), "Kezdheted a játékot!");
    EXPECT_EQ(w->GetDialogue()->Entry(), 0);
    EXPECT_TRUE(CellShows(w->BoardBitmap(), w->Board().BallFrame(BoardView::kQuestion), 10, 10));
}

TEST_F(Window, NAnswersNoWhileAskedAndQuitClosesAndSaves) {
    Open();
    Key('G');
    EXPECT_EQ(TipText(), "Biztos megmondjam a megfejtést?\n\"igen\"\n\"nem\"");
    Key('n');
    EXPECT_EQ(w->GetDialogue()->State(), 0);
    EXPECT_FALSE(w->Tip()->IsShown());
    Key('n');
    EXPECT_EQ(w->GetDialogue()->Model()->GetColour(0), 7) << "orange while playing";
    w->Move(300, 120);
    Key(WXK_ESCAPE);
    Key('i');
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(w));
    Settle();
    w = nullptr;
    SettingsStore store(ConfigFile());
    EXPECT_TRUE(store.ReadBool("Sugo", false));
    EXPECT_EQ(store.ReadLong("PosX", 0), 300);
    EXPECT_EQ(store.ReadLong("PosY", 0), 120);
    EXPECT_EQ(store.ReadLong("SNR", 0), 30);
    EXPECT_EQ(store.ReadLong("HelpSizeX", 0), 430);

    Open();  // a later run: stored position, help stays hidden
    EXPECT_EQ(w->GetPosition(), wxPoint(300, 120));
    EXPECT_FALSE(w->Help()->IsShown());
}

TEST_F(Window, BadStoredValuesFallBackToDefaults) {
    mkdir((dir + "/Vextorn").c_str(), 0700);
    std::ofstream(ConfigFile()) << "PosX=9000\nPosY=9000\nSugo=1\nSNR=27\n";
    Open();
    EXPECT_EQ(w->GetPosition(), wxPoint(160, 50)) << "a position on no display is not used";
    EXPECT_FALSE(w->Help()->IsShown());
    EXPECT_EQ(w->Sensitivity(), 27.0f);
    Close();
    std::ofstream(ConfigFile()) << "\x01\x02 not a settings file";
    Open();
    EXPECT_EQ(w->GetPosition(), wxPoint(160, 50));
    EXPECT_TRUE(w->Help()->IsShown());
}

// Up while a question is open: the sensitivity stands above the question,
// which still takes its answer.
TEST_F(Window, SensitivityKeysKeepAnOpenQuestionReadable) {
    Open();
    Key('G');
    Key(WXK_UP);
    EXPECT_EQ(TipText(), "Érzékenység: 35 dB\nBiztos megmondjam a megfejtést?\n\"igen\"\n\"nem\"");
    EXPECT_TRUE(w->Tip()->IsShown());
    Key('n');
    EXPECT_EQ(w->GetDialogue()->State(), 0) << "N still answers the question";
    Key(WXK_DOWN);
    EXPECT_EQ(TipText(), "Érzékenység: 30 dB") << "no question open: a plain message";
}

// Absurd stored sizes are kept to the screen (and to a usable minimum);
// coordinates that do not fit a window coordinate are refused, not wrapped.
TEST_F(Window, StoredSizesAreKeptToTheScreen) {
    mkdir((dir + "/Vextorn").c_str(), 0700);
    std::ofstream(ConfigFile()) << "HelpSizeX=2147483647\nHelpSizeY=999999999\nSugo=1\n"
                                   "PosX=4294967596\nPosY=50\n";
    Open();
    const wxRect screen = wxDisplay(0u).GetClientArea();
    EXPECT_LE(w->Help()->GetSize().x, screen.width);
    EXPECT_LE(w->Help()->GetSize().y, screen.height);
    EXPECT_GE(w->Help()->GetSize().x, screen.width / 2) << "large, as asked, up to the screen";
    EXPECT_EQ(w->GetPosition(), wxPoint(160, 50)) << "2^32 + 300 is no x coordinate";
    Close();
    SettingsStore saved(ConfigFile());
    EXPECT_LE(saved.ReadLong("HelpSizeX", 0), screen.width) << Slurp(ConfigFile());
    EXPECT_LE(saved.ReadLong("HelpSizeY", 0), screen.height);

    std::ofstream(ConfigFile()) << "HelpSizeX=5\nHelpSizeY=-3\nSugo=1\n";
    Open();
    EXPECT_EQ(w->Help()->GetSize(), wxSize(GameWindow::kHelpMinWidth, GameWindow::kHelpMinHeight));
}

// The close (Alt+F4, the window manager's close box, or a confirmed quit)
// takes every window off the screen at once, before the queued prompts are
// waited for; the places saved are where the windows were.
TEST_F(Window, ClosingHidesEveryWindowAtOnceAndSavesWhereTheyWere) {
    Open();  // first run: the help window is shown too
    w->Move(300, 120);
    w->Help()->Move(640, 200);
    Settle();
    ASSERT_TRUE(w->Help()->IsShown());
    ASSERT_TRUE(w->Tip()->IsShown());
    const wxSize helpSize = w->Help()->GetSize();
    const GameWindow *closing = w;

    EXPECT_TRUE(w->Close());
    EXPECT_FALSE(closing->IsShown());
    EXPECT_FALSE(closing->Help()->IsShown());
    EXPECT_FALSE(closing->Tip()->IsShown());
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(w));
    Settle();
    w = nullptr;

    SettingsStore saved(ConfigFile());
    EXPECT_EQ(saved.ReadLong("PosX", 0), 300) << Slurp(ConfigFile());
    EXPECT_EQ(saved.ReadLong("PosY", 0), 120);
    EXPECT_EQ(saved.ReadLong("HelpPosX", 0), 640);
    EXPECT_EQ(saved.ReadLong("HelpPosY", 0), 200);
    EXPECT_EQ(saved.ReadLong("HelpSizeX", 0), helpSize.x);
    EXPECT_EQ(saved.ReadLong("HelpSizeY", 0), helpSize.y);
}

// F2 opens the voice tuning (once; a second F2 raises it), which borrows the
// listener; closing it gives the game its words back.
TEST_F(Window, F2OpensTheVoiceTuningOnce) {
    Open();
    EXPECT_EQ(w->Tuning(), nullptr);
    Key(WXK_F2);
    TuneWindow *tuning = w->Tuning();
    ASSERT_NE(tuning, nullptr);
    EXPECT_TRUE(tuning->IsShown());
    EXPECT_EQ(tuning->GetTitle(), wxString::FromUTF8("Hangolás"));
    Key(WXK_F2);
    EXPECT_EQ(w->Tuning(), tuning) << "raised, not opened twice";
    tuning->Close();
    Settle();
    EXPECT_EQ(w->Tuning(), nullptr);
    // The help page's link opens it too; closing the game with the tuning
    // open takes it down first.
    wxCommandEvent link(kHelpLinkEvent, 0);
    link.SetString(kHelpLinkTune);
    w->GetEventHandler()->ProcessEvent(link);
    ASSERT_NE(w->Tuning(), nullptr);
}

// A saved tuning replaces the word network at start-up; a damaged or
// foreign file is passed over without a word, and "Alapbeállítás" removes it.
TEST_F(Window, ASavedTuningIsUsedAndADamagedOneIgnored) {
    const std::string path = dir + "/Vextorn/" + std::string(wxTheApp->GetAppName().utf8_str()) + "-net1.f32";
    mkdir((dir + "/Vextorn").c_str(), 0700);
    {
        std::ofstream bad(path, std::ios::binary);
        bad << "not a network";
    }
    Open();
    EXPECT_FALSE(w->TuneInUse()) << "a damaged file is ignored";
    Close();

    std::vector<float> image;
    {
        std::ifstream net(std::string(TARKABAB_NETWORKS) + "/net1.f32", std::ios::binary);
        float v;
        while (net.read(reinterpret_cast<char *>(&v), sizeof v)) image.push_back(v);
    }
    ASSERT_EQ(image.size(), static_cast<size_t>(ADAPT_IMAGE_FLOATS));
    image[ADAPT_IMAGE_FLOATS - 1] += 0.25f;  // a tuned copy of the built-in network
    ASSERT_EQ(adapt_write_image(path.c_str(), image.data()), ADAPT_IMAGE_OK);
    Open();
    EXPECT_TRUE(w->TuneInUse());
    w->TuneReset();
    EXPECT_FALSE(w->TuneInUse());
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0) << "the file is gone";
    EXPECT_TRUE(w->TuneSave(image.data(), 45.0f));
    EXPECT_TRUE(w->TuneInUse());
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    nn_install_image(1, nullptr, 0);
}

}  // namespace
