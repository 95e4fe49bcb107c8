/*
 * Turns each recognised word into game moves, board drawing, "Tipp" texts and spoken prompts, and
 * holds the tip texts it shows. StartGame builds a new GameModel, and OnWord does nothing until it
 * has run. OnWord deals with an unrecognised word first, then with an open yes/no question, and
 * only then passes the word to OnOver or OnPlaying according to the entry position. state_ and
 * entry_ are the state these steps share and change. Every tip first goes through AnchorTip, so
 * the window sits beside the current row, or beside the hidden row once entry_ is negative.
 */
#include "Dialogue.h"

#include <cstdlib>
#include <sstream>

#include "GameShape.h"
#include "Prompts.h"
#include "words.h"

namespace tip {
const char *const kGreeting = "Szia! \nKezdheted a játékot!";
const char *const kStart = "Kezdheted a játékot!";
const char *const kSolution = "Ezt kellett volna kitalálni:";
const char *const kWon = "Éljen, éljen!";
const char *const kLost = "Talán legközelebb...";
const char *const kPardon = "Tessék?";
const char *const kTuneOffer = "Sokszor nem értelek. Hangold a saját hangodra: F2";
// The three questions each list the two answers they accept; OpenQuestion pairs them with their
// dialogue states so that ShowNotice can put the question back under a notice.
const char *const kNewGameQuestion = "Biztos új játékot akarsz kezdeni?\n\"igen\"\n\"nem\"";
const char *const kRevealQuestion = "Biztos megmondjam a megfejtést?\n\"igen\"\n\"nem\"";
const char *const kQuitQuestion = "Biztos ki akarsz lépni?\n\"igen\"\n\"nem\"";
const char *const kOptionsOver = "Lehetőségek:\n\"új játék\"\n\"kilépés\"";
const char *const kOptionsRowFull =
    "Lehetőségek:\n\"rendben\"\n\"mégsem\"\n\"szabad a gazda\"\n\"új játék\"\n\"kilépés\"";
const char *const kOptionsWithCancel =
    "Lehetőségek:\n<szín>\n\"mégsem\"\n\"szabad a gazda\"\n\"új játék\"\n\"kilépés\"";
const char *const kOptionsWithoutCancel =
    "Lehetőségek:\n<szín>\n\"szabad a gazda\"\n\"új játék\"\n\"kilépés\"";
}  // namespace tip

namespace {
// Peg values as GetLastPeg reports them; any other value is drawn without being spoken.
constexpr int kBlackPeg = 2;
constexpr int kWhitePeg = 1;
constexpr int kBlackBallValue = 4;  // "c_4.wav" names a black peg
constexpr int kWhiteBallValue = 2;  // "c_2.wav" names a white peg

// The mask keeps the draw within 0..kRandMax, which PlayWithChance divides by.
int RuntimeRand() { return std::rand() & GameModel::kRandMax; }
}  // namespace

// Only random falls back to rand(); codeRandom goes to every GameModel as given, even when it is
// nullptr.
Dialogue::Dialogue(DialogueView &view, const BoardGeometry &geometry, GameModel::RandomFn random,
                   GameModel::RandomFn codeRandom)
    : view_(view), geometry_(geometry), random_(random ? random : RuntimeRand),
      codeRandom_(codeRandom) {}

void Dialogue::StartGame() {
    // The old model is destroyed before the new one is built, so the two never exist at the same
    // time.
    model_.reset();
    model_ = std::make_unique<GameModel>(kGameRows, kGameColours, kGamePositions, codeRandom_);
    // The geometry copy follows the model's own shape, so row centres for the tip anchor match the
    // board that is drawn.
    geometry_.positions = model_->Positions();
    geometry_.rows = model_->RowCount();
    view_.RedrawBoard();
    entry_ = model_->NewCode();
    state_ = kPlaying;
    revealed_ = false;
    view_.StartMeterTimer();
    view_.Play(prompt::kHello);
    view_.Play(prompt::kStart);
    Message(tip::kGreeting);
}

void Dialogue::AnchorTip() {
    // With the standard strips, row 0 centres at y 68 (52 + 16); row -1, the hidden row, at 26 (52
    // - 10 - 16).
    int row = (entry_ < 0 || !model_) ? -1 : model_->CurrentRow();
    view_.SetTipAnchor(view_.BoardTop() + geometry_.RowCentre(row));
}

void Dialogue::Message(const char *text) {
    AnchorTip();
    view_.SetTip(text);
}

// The text of the yes/no question now waiting for an answer, or nullptr.
const char *Dialogue::OpenQuestion() const {
    // States missing from the table, kPlaying among them, yield nullptr.
    static const struct {
        int state;
        const char *text;
    } kQuestions[] = {{kConfirmQuit, tip::kQuitQuestion},
                      {kConfirmReveal, tip::kRevealQuestion},
                      {kConfirmNewGame, tip::kNewGameQuestion}};
    for (const auto &q : kQuestions)
        if (q.state == state_) return q.text;
    return nullptr;
}

void Dialogue::ShowNotice(const std::string &text) {
    AnchorTip();
    if (const char *question = OpenQuestion())
        view_.SetTipStacked(text + "\n" + question);
    else
        view_.SetTip(text);
}

void Dialogue::Options(const char *text) {
    AnchorTip();
    view_.SetTipStacked(text);
}

void Dialogue::Addition(const char *text) {
    AnchorTip();
    view_.AddTip(text);
}

void Dialogue::PlayWithChance(const char *name) {
    // r is a double, so the division does not truncate: r 0 gives 0 % and always plays, and r
    // equal to kRandMax gives 100 % and is skipped.
    double r = random_();
    if (r / GameModel::kRandMax * 100.0 <= kChancePercent) view_.Play(name);
}

void Dialogue::PlayColour(int value) { view_.Play(prompt::ColourPrompt(value)); }

void Dialogue::RevealSecret() {
    view_.Play(prompt::kSolution);
    for (int i = 0; i < model_->Positions(); ++i) {
        view_.DrawSecretBall(i, model_->GetSecret(i));
        PlayColour(model_->GetSecret(i));
    }
    // DumpState prints the secret only once this is set.
    revealed_ = true;
}

void Dialogue::NewCodeAndGreet() {
    // Keeps the current model and its rows; the caller sets state_.
    entry_ = model_->NewCode();
    revealed_ = false;
    Message(tip::kStart);
    view_.Play(prompt::kStart);
    view_.RedrawBoard();
}

void Dialogue::OnWord(int code) {
    if (!model_) return;
    if (code == kWordUnrecognised) {
        // The return below leaves an open question open, so after "Tessék?" the player can still
        // answer it.
        ++pardons_;
        // A voice the game keeps missing is offered the voice tuning.
        if (++pardon_run_ == kPardonsBeforeTuneOffer)
            ShowNotice(tip::kTuneOffer);
        else
            Addition(tip::kPardon);
        // The run is compared with ==, so only the third miss in a row shows the offer; the fourth
        // and later go back to "Tessék?".
        view_.PlayOnce(prompt::kPardon);
        return;
    }
    // Any understood word ends the run of misses, even one that is not a valid answer.
    pardon_run_ = 0;
    switch (state_) {
    case kConfirmNewGame:
        if (code == kWordYes) {
            NewCodeAndGreet();
            state_ = kPlaying;
        } else {
            OnQuestion(code, tip::kNewGameQuestion, prompt::kAskNewGame);
        }
        return;
    case kConfirmReveal:
        if (code == kWordYes) {
            view_.DrawRowMarker(model_->CurrentRow(), false);
            RevealSecret();
            // kEntryOver makes IsOver true, so later words go to OnOver.
            entry_ = kEntryOver;
            state_ = kPlaying;
            Message(tip::kSolution);
        } else {
            OnQuestion(code, tip::kRevealQuestion, prompt::kAskReveal);
        }
        return;
    case kConfirmQuit:
        if (code == kWordYes) {
            // state_ stays kConfirmQuit, so if the close is vetoed the next word is again taken as
            // the answer.
            Options("");
            view_.Play(prompt::kHello);
            view_.CloseWindow();
        } else {
            OnQuestion(code, tip::kQuitQuestion, prompt::kAskQuit);
        }
        return;
    default:
        break;
    }
    if (IsOver())
        OnOver(code);
    else
        OnPlaying(code);
}

// Shows a yes/no question, says it, and waits in its state.
void Dialogue::Ask(const char *question, const char *prompt, int state) {
    Options(question);
    view_.Play(prompt);
    state_ = state;
}

// "nem" closes an open question; anything else asks it again.
void Dialogue::OnQuestion(int code, const char *question, const char *prompt) {
    if (code == kWordNo) {
        state_ = kPlaying;
        Options("");
        view_.Play(prompt::kNo);
        return;
    }
    // The current state is passed on, so the same question stays open.
    Ask(question, prompt, state_);
}

void Dialogue::OnOver(int code) {
    if (code == kWordNewGame) {
        // Once the game is over a new game starts without a confirmation question.
        NewCodeAndGreet();
    } else if (code == kWordQuit) {
        Ask(tip::kQuitQuestion, prompt::kAskQuit, kConfirmQuit);
    } else {
        Options(tip::kOptionsOver);
    }
}

void Dialogue::OnPlaying(int code) {
    const int positions = model_->Positions();
    switch (code) {
    case kWordQuit:
        Ask(tip::kQuitQuestion, prompt::kAskQuit, kConfirmQuit);
        return;
    case kWordCancel:
        // Quit, cancel, new game and reveal are handled before the row is checked, so they work
        // with the row empty, partly filled or full.
        if (entry_ > 0) {
            --entry_;
            model_->SetColour(entry_, 0);
            view_.DrawBall(model_->CurrentRow(), entry_, model_->GetColour(entry_));
            Options("");
            view_.Play(prompt::kCancelled);
        } else {
            view_.Play(prompt::kNoMore);
        }
        return;
    case kWordNewGame:
        Ask(tip::kNewGameQuestion, prompt::kAskNewGame, kConfirmNewGame);
        return;
    case kWordReveal:
        Ask(tip::kRevealQuestion, prompt::kAskReveal, kConfirmReveal);
        return;
    default:
        break;
    }
    if (entry_ < positions) {
        // A colour that is not in play, and any other word, falls through to the options list
        // instead.
        if (code > 0 && model_->IsInPlay(code)) {
            Options("");
            int r = model_->SetColour(entry_, code);
            // A colour the model refuses leaves entry_ where it was and queues no prompt.
            if (r <= 0) return;
            view_.DrawBall(model_->CurrentRow(), entry_, model_->GetColour(entry_));
            PlayColour(code);
            ++entry_;
        } else {
            // "mégsem" is listed only when there is a ball to take back.
            Options(entry_ > 0 ? tip::kOptionsWithCancel : tip::kOptionsWithoutCancel);
        }
    } else if (code == kWordEvaluate) {
        // A full row is scored only on "rendben"; any other word shows the options and says that
        // nothing more fits.
        EvaluateRow();
    } else {
        Options(tip::kOptionsRowFull);
        view_.Play(prompt::kNoMore);
    }
}

void Dialogue::EvaluateRow() {
    Options("");
    // The row is read before Evaluate, and every peg and marker below is drawn on it.
    const int row = model_->CurrentRow();
    view_.DrawRowMarker(row, false);
    entry_ = model_->Evaluate();
    bool announced = false;
    for (int i = 0; i < model_->Positions(); ++i) {
        int peg = model_->GetLastPeg(i);
        // A black peg is spoken as c_4 and a white peg as c_2, in position order.
        if (peg == kBlackPeg) {
            PlayColour(kBlackBallValue);
            announced = true;
        } else if (peg == kWhitePeg) {
            PlayColour(kWhiteBallValue);
            announced = true;
        }
        view_.DrawPeg(row, i, peg);
    }
    // With no black or white peg, each interjection around the "missed" prompt plays with the 70 %
    // chance on its own draw.
    if (!announced) {
        PlayWithChance(prompt::kWell);
        view_.Play(prompt::kMissed);
        PlayWithChance(prompt::kLetsSee);
    }
    // Won or lost reveals the code; otherwise the marker moves to the next row.
    if (entry_ == kEntryWon || entry_ == kEntryOver)
        RevealSecret();
    else
        view_.DrawRowMarker(row + 1, true);
    if (entry_ == kEntryWon)
        Message(tip::kWon);
    else if (entry_ == kEntryOver)
        Message(tip::kLost);
}

std::string Dialogue::DumpState() const {
    std::ostringstream out;
    out << "state=" << state_ << "\n";
    out << "entry=" << entry_ << "\n";
    // Before StartGame only state and entry are printed.
    if (!model_) return out.str();
    out << "row=" << model_->CurrentRow() << "\n";
    out << "status=" << model_->Status() << "\n";
    out << "revealed=" << (revealed_ ? 1 : 0) << "\n";
    out << "secret=";
    // Positions show 0 until the code is revealed.
    for (int i = 0; i < model_->Positions(); ++i)
        out << (i ? " " : "") << (revealed_ ? model_->GetSecret(i) : 0);
    out << "\n";
    out << "pardons=" << pardons_ << "\n";
    // Prints the rows up to the current one, but no more than the model reports as started.
    for (int r = 0; r <= model_->CurrentRow() && r < model_->RowsStarted(); ++r) {
        out << "row" << r << "=";
        for (int i = 0; i < model_->Positions(); ++i) out << (i ? " " : "") << model_->Guess(r, i);
        out << " |";
        for (int i = 0; i < model_->Positions(); ++i) out << " " << model_->Peg(r, i);
        out << "\n";
    }
    return out.str();
}
