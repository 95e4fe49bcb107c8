// HelpPage.cpp — the text of the user guide.
#include "HelpPage.h"

#include "game/GameShape.h"
#include "game/words.h"
#include "speech/sensitivity.h"

#include <wx/arrstr.h>

namespace {

constexpr int kCopyrightYear = 2026;
// Used by both Title and ClosingTable, so the logo cells at the top and the bottom of the page
// have the same width.
constexpr int kLogoCellWidth = 100;        // pixels

const char kHead[] =
    "<html><head><meta http-equiv=\"Content-Type\" "
    "content=\"text/html; charset=windows-1250\"></head><font face=\"helvetica\">";
const char kRule[] = "<hr width=100%>";
const char kTail[] = "</font></body></html>";
// The memory: scheme makes wxHTML load the picture from wxWidgets' in-memory file system. A file
// named logo.bmp must be registered there before the page is displayed.
const char kLogoImage[] = "<img src=\"memory:logo.bmp\">";
const char kProgramName[] = "Tarkabab";
const char kMakerName[] = "Vextorn";
const char kContactAddress[] = "tarkabab@example.org";

// The game tables store UTF-8 text. Callers pass the result through HtmlEscape before it goes into
// the page.
wxString U(const char *utf8) { return wxString::FromUTF8(utf8); }

// Small counts read better as words: "négy golyó", "tizenegy sor".
const wchar_t *const kNumberWords[] = {L"nulla", L"egy",    L"két",     L"három",
                                       L"négy",  L"öt",     L"hat",     L"hét",
                                       L"nyolc", L"kilenc", L"tíz",     L"tizenegy",
                                       L"tizenkét"};

// Counts that have an entry in kNumberWords come out as words, any other count as digits:
// Number(4) gives "négy", while Number(13) and Number(-1) give "13" and "-1". The bound is
// computed from the array, so adding words widens it automatically.
wxString Number(int n) {
    if (n >= 0 && n < static_cast<int>(sizeof kNumberWords / sizeof *kNumberWords))
        return kNumberWords[n];
    return wxString::Format("%d", n);
}

// Upper-cases only the first character, so a number word can open a sentence: "tíz" becomes "Tíz".
// An empty string is returned unchanged.
wxString Capitalised(const wxString &s) { return s.empty() ? s : s.Left(1).Upper() + s.Mid(1); }

// The spoken word(s) of a command, escaped for the page.
wxString CommandWords(WordCode code) {
    // Linear search of kCommands. An unknown code yields an empty string, and the sentence using
    // it is still built, just with nothing inside the quotes.
    for (const CommandInfo &c : kCommands)
        if (c.code == code) return HtmlEscape(U(c.words));
    return wxString();
}

// Inserts <p> only between paragraphs, never before the first. BuildHelpPage writes the <p> that
// opens each section body itself.
wxString Paragraphs(const wxArrayString &paras) {
    wxString s;
    for (size_t i = 0; i < paras.size(); ++i) {
        if (i) s += "<p>";
        s += paras[i];
    }
    return s;
}

// term and meaning go into the markup as given, so callers must escape any plain text before
// passing it.
wxString ListItem(const wxString &term, const wxString &meaning) {
    return "<li>" + HtmlBold(term) + L" – " + meaning + "</li>";
}

// "a, b, c és d"
wxString JoinHungarian(const wxArrayString &items) {
    // Example: items a, b, c give "a, b és c"; two items give "a és b"; one item stays alone; no
    // items give "".
    wxString s;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) s += (i + 1 == items.size()) ? L" és " : L", ";
        s += items[i];
    }
    return s;
}

// The escaped names of the first kGameColours palette entries, in palette order, ready for
// JoinHungarian.
wxArrayString ColourNames() {
    wxArrayString names;
    for (int i = 0; i < kGameColours; ++i) names.Add(HtmlEscape(U(kPalette[i].name)));
    return names;
}

// Each of the first kHelpTitleLetters characters of the program name is wrapped in its own colour
// from kHelpTitleColours. The name must therefore be at least that long.
wxString Title() {
    wxString letters;
    const wxString name = kProgramName;
    for (int i = 0; i < kHelpTitleLetters; ++i)
        letters += wxString::Format("<font color=\"%s\">", kHelpTitleColours[i]) + name[i] + "</font>";
    // %% is doubled because the string passes through Format. The logo sits in a fixed-width cell,
    // with the coloured name and the subtitle centred beside it, all in bold.
    return HtmlBold(wxString::Format("<table border=0 width=100%%><tr><td width=%d>", kLogoCellWidth) +
                    kLogoImage + "</td><td align=center><font size=+3>" + letters +
                    L"</font><br>használati útmutató</td></tr></table>");
}

// The number of hidden balls comes from kGamePositions, so the text follows the game's settings.
wxString Introduction() {
    return wxString::Format(
        L"A Tarkabab a jól ismert színkitalálós logikai játék, a Master Mind "
        L"változata, amelyet a saját hangoddal irányíthatsz. A gép elrejt %s "
        L"színes golyót, te pedig a mikrofonba mondott színnevekkel próbálod "
        L"kitalálni, melyik színek vannak elrejtve, és milyen sorrendben. A gép "
        L"hangosan válaszol, és a táblán mutatja az eredményt. Minden szónak van "
        L"billentyűs megfelelője is, így mikrofon nélkül is játszhatsz.",
        Number(kGamePositions));
}

// Builds three paragraphs: the hidden row, how a guess is scored, and how many rows the player
// gets. The counts, colour names and spoken commands all come from the game tables.
wxString Rules() {
    wxArrayString p;
    p.Add(wxString::Format(
        L"A gép minden játék elején elrejt egy %s golyóból álló sort. A golyók "
        L"%s szín közül kerülnek ki (%s), és egy szín többször is előfordulhat.",
        Number(kGamePositions), Number(kGameColours), JoinHungarian(ColourNames())));
    p.Add(wxString::Format(
        L"Te sorról sorra tippelsz: mondj %s színt, majd azt, hogy „%s”. Ekkor "
        L"a gép kiértékeli a sort: minden olyan golyóért, amely jó színű és a "
        L"helyén van, egy fekete pöcköt ad; minden olyanért, amelynek a színe "
        L"szerepel a rejtett sorban, de máshol áll, egy fehér pöcköt. Azt nem "
        L"árulja el, melyik pöcök melyik golyóhoz tartozik.",
        Number(kGamePositions), CommandWords(kWordEvaluate)));
    // Capitalised because the row count begins the sentence.
    p.Add(wxString::Format(
        L"%s sorod van arra, hogy kitaláld a rejtett sort. Ha %s fekete pöcköt "
        L"kapsz, nyertél. Ha elakadtál, mondd azt, hogy „%s”, és a gép megmutatja "
        L"a megfejtést.",
        Capitalised(Number(kGameRows)), Number(kGamePositions), CommandWords(kWordReveal)));
    return Paragraphs(p);
}

// Lists every colour word, then every command, then two help words. The help words are read from
// kClassWords at kClassHelpFirst and the index after it, so those two entries must sit next to
// each other.
wxString SpokenWords() {
    wxString list = "<ul>";
    for (int i = 0; i < kGameColours; ++i)
        list += ListItem(HtmlEscape(U(kPalette[i].word)),
                         L"egy " + HtmlEscape(U(kPalette[i].name)) + L" golyó a következő helyre");
    for (const CommandInfo &c : kCommands)
        list += ListItem(HtmlEscape(U(c.words)), HtmlEscape(U(c.meaning)));
    list += ListItem(HtmlEscape(U(kClassWords[kClassHelpFirst])), L"a súgó megnyitása és bezárása");
    list += ListItem(HtmlEscape(U(kClassWords[kClassHelpFirst + 1])), L"ugyanaz, mint a „súgó”");
    list += "</ul>";

    wxArrayString p;
    p.Add(L"Mindig csak egy szót vagy kifejezést mondj, utána tarts egy rövid "
          L"szünetet. Ezeket a szavakat érti a gép:" + list);
    // "#m4" must match kHelpSectionAnchors[3], the microphone section's anchor. If the sections
    // are reordered, this link has to move with them.
    p.Add(L"Ha a gép nem érti a szavaidat, " + HtmlLink("#m4", L"kattints ide") +
          L", és olvasd el, hogyan állíthatod be a mikrofont és az érzékenységet.");
    return Paragraphs(p);
}

wxString Keys() {
    // The step is printed with no decimals, so a fractional REC_SNR_STEP would appear rounded in
    // the text.
    const wxString step = wxString::Format("%.0f", REC_SNR_STEP);
    wxString list = "<ul>";
    for (int i = 0; i < kGameColours; ++i) {
        // Palette entries whose key is 0 have no key and are left out of the list.
        if (!kPalette[i].key) continue;
        list += ListItem(wxString(kPalette[i].key, 1),
                         L"egy " + HtmlEscape(U(kPalette[i].name)) + L" golyó");
    }
    for (const CommandInfo &c : kCommands)
        list += ListItem(HtmlEscape(U(c.keys)), HtmlEscape(U(c.meaning)));
    // F1, F2 and the arrow keys are written here as fixed text rather than taken from kCommands.
    list += ListItem("F1", L"a súgó megnyitása és bezárása");
    list += ListItem("F2", L"a Hangolás ablak: a gép megtanulja a saját hangodat");
    list += ListItem(L"Fel nyíl, számbillentyűzet +",
                     L"az érzékenység értékének növelése " + step + L" dB-lel");
    list += ListItem(L"Le nyíl, számbillentyűzet -",
                     L"az érzékenység értékének csökkentése " + step + L" dB-lel");
    list += "</ul>";

    wxArrayString p;
    p.Add(L"A kis- és nagybetű mindegy. A billentyűk ugyanazt teszik, mint a "
          L"kimondott szavak:" + list);
    // N means a colour during play but the answer word when replying to a question, so both
    // meanings are spelled out here.
    p.Add(L"Az N betű játék közben a narancs színt jelenti, a gép kérdéseire "
          L"válaszolva pedig azt, hogy „" + CommandWords(kWordNo) + L"”.");
    p.Add(L"Ebben a súgóablakban az Esc, az Enter és az R billentyű bezárja a "
          L"súgót; a nyilakkal, a Page Up és a Page Down billentyűvel a szöveget "
          L"görgetheted.");
    return Paragraphs(p);
}

// One row of the troubleshooting table: the symptom goes in the left cell, the remedy in the
// right.
struct Fault {
    const wchar_t *symptom;
    const wchar_t *remedy;
};

// Stored as plain text and escaped by FaultTable, so the entries may contain quotes and other
// characters that are special in HTML.
const Fault kFaults[] = {
    {L"A szintjelző meg sem mozdul, amikor beszélsz.",
     L"Nincs használható mikrofon. Nézd meg, hogy be van-e dugva, és hogy a "
     L"hangerő-szabályzóban ez a bemenet van-e kiválasztva, némítás nélkül. "
     L"Addig billentyűzettel is játszhatsz."},
    {L"A szintjelző alig mozdul, a gép nem felel a szavaidra.",
     L"Növeld a felvételi szintet, vagy beszélj közelebb a mikrofonhoz. Ha ez "
     L"sem segít, növeld az érzékenység értékét a Fel nyíllal."},
    {L"A gép zajra, köhintésre is megszólal („Tessék?”).",
     L"Szüntesd meg a zajt, vedd lejjebb a felvételi szintet, vagy csökkentsd "
     L"az érzékenység értékét a Le nyíllal."},
    {L"A gép hall, de gyakran mást ért, mint amit mondtál.",
     L"Beszélj tisztán, természetes tempóban, szavak között kis szünettel. Ha "
     L"a szintjelző beszéd közben a végéig kileng, a jel túl erős: vedd "
     L"lejjebb a felvételi szintet."},
    {L"A gép nem veszi észre, amit beszéd közben mondasz.",
     L"Amíg a gép beszél, és még fél másodpercig utána, nem figyel: így a "
     L"saját hangját akkor sem veszi a te szavadnak, ha a mikrofon hallja a "
     L"hangszórót. Várd meg, amíg befejezi, és csak utána szólalj meg."},
    {L"A gép nem felel, csak azt írja: „Halkan hallak.”",
     L"Hallja, hogy beszélsz, de az érzékenységhez képest túl halkan. Beszélj "
     L"hangosabban vagy közelebb a mikrofonhoz, vagy nyomd meg a Fel nyilat "
     L"annyiszor, ahányszor a Tipp ablak írja."},
    {L"A mikrofon jele át van húzva.",
     L"A gép most nem tudja használni a mikrofont: nincs bedugva, vagy nem fut "
     L"a hangrendszer (például éppen újraindult). A gép másodpercenként újra "
     L"próbálkozik, és magától újra figyelni kezd; addig billentyűzettel "
     L"játszhatsz."},
};

// A header row in bold, with the two columns fixed at 40 and 60 percent of the width. Each fault
// then becomes a row with top-aligned cells, so long remedies do not push their symptom down.
wxString FaultTable() {
    wxString t = "<table border=1 cellpadding=3 width=100%><tr><td width=40%>" + HtmlBold(L"Hiba") +
                 "</td><td width=60%>" + HtmlBold(L"Teendő") + "</td></tr>";
    for (const Fault &f : kFaults)
        t += "<tr><td valign=top>" + HtmlEscape(f.symptom) + "</td><td valign=top>" + HtmlEscape(f.remedy) +
             "</td></tr>";
    return t + "</table>";
}

wxString Microphone() {
    const wxString step = wxString::Format("%.0f", REC_SNR_STEP);
    wxArrayString p;
    p.Add(L"A gép akkor érti meg jól a szavaidat, ha a mikrofon jele se nem túl "
          L"halk, se nem túl hangos. Beszéd közben figyeld a játékablak "
          L"szintjelzőjét: a kimondott szavaknál jól láthatóan ki kell lengenie, "
          L"csendben viszont alig mozdulhat.");
    p.Add(L"A mikrofon felvételi szintjét a PulseAudio hangerő-szabályzójában "
          L"(pavucontrol) állíthatod be: " + HtmlLink(kHelpLinkMixer, L"katt ide") +
          L", és a szabályzó a Bemeneti eszközök lapon nyílik meg. Ott válaszd ki "
          L"a mikrofonodat, kapcsold ki a némítást, és állítsd a csúszkát "
          L"nagyjából 60 és 80 százalék közé. Ha a link nem nyit meg semmit, a "
          L"pavucontrol nincs telepítve: telepítsd a csomagot, vagy használd az "
          L"asztali környezeted hangbeállításait.");
    // The default and the maximum are cast to int, so fractional values would be truncated in the
    // text. The step uses the same "%.0f" format as Keys.
    p.Add(wxString::Format(
        L"Az érzékenységet játék közben a Fel és a Le nyíllal, illetve a "
        L"számbillentyűzet + és - billentyűjével állíthatod, lépésenként %s "
        L"dB-lel; a beállított érték a Tipp ablakban jelenik meg. Ez azt adja "
        L"meg, mennyivel lehet a szavad leghangosabb része a legnagyobb "
        L"kivezérlés alatt: nagyobb értéknél a gép a halkabb szavakat is "
        L"meghallja, de a zajra is könnyebben felfigyel; kisebb értéknél csak a "
        L"hangosan, határozottan kimondott szavakra figyel. Az alapérték %d dB, "
        L"a legnagyobb %d dB.",
        step, static_cast<int>(REC_SNR_DEFAULT), static_cast<int>(REC_SNR_MAX)));
    p.Add(L"Ha a gép beszédet hall, de az a beállított érzékenységhez túl halk, "
          L"nem marad néma: a Tipp ablakban azt írja, „Halkan hallak. Beszélj "
          L"hangosabban, vagy nyomd meg a Fel nyilat!”, és azt is megmondja, "
          L"hányszor nyomd meg, hogy a szavaid átjussanak. Ezt tíz "
          L"másodpercenként legfeljebb egyszer mondja; az érzékenységet magától "
          L"soha nem változtatja meg.");
    // The link target is kHelpLinkTune; the text also names F2 as the way to open the same window.
    p.Add(L"Ha a gép a szavaidat gyakran nem érti, hangold a saját hangodra: " +
          HtmlLink(kHelpLinkTune, L"hangolás") +
          L" (F2). A Hangolás ablak egymás után kéri a szavakat, mindegyiket "
          L"háromszor, és néhány hasonló hangzású hétköznapi szót egyszer; ez "
          L"körülbelül két perc. Utána a gép néhány másodperc alatt megtanulja a "
          L"hangodat, és megmutatja, hány szavadat érti előtte és utána. A Mentés "
          L"gombbal megtartod, az Elvetés gombbal eldobod, az Alapbeállítás gomb "
          L"pedig visszaadja a gyári felismerést. A hangolás nem kötelező: "
          L"nélküle a gép bárki hangját ugyanúgy érti, és a hangolás után is "
          L"megérti a család többi tagját.");
    p.Add(L"A játéktábla jobb felső sarkában a mikrofon jele mutatja, hogy a gép "
          L"figyel-e. Ha át van húzva, a mikrofon nem használható; amint újra az "
          L"lesz, a gép magától folytatja a figyelést.");
    // The fault table is appended inside this last paragraph, right after its closing colon.
    p.Add(L"Az érzékenységet a program kilépéskor megjegyzi, így legközelebb nem "
          L"kell újra beállítanod. Ha a gép mégsem érti jól a szavaidat, keresd "
          L"meg a hibát az alábbi táblázatban:" + FaultTable());
    return Paragraphs(p);
}

wxString Advice() {
    wxArrayString p;
    p.Add(L"Zajos helyen nehezebb a gép dolga: kapcsold ki a zenét, a tévét vagy "
          L"a rádiót, és csukd be az ablakot, ha kint nagy a forgalom.");
    p.Add(L"A legjobb a fejhallgatóval egybeépített, szájhoz közeli mikrofon. "
          L"Asztali mikrofonnál mindig ugyanolyan távolságból beszélj, és ne fújj "
          L"bele a mikrofonba.");
    p.Add(L"Egyszerre csak egy szót vagy kifejezést mondj, természetes hangerővel "
          L"és tempóban, utána tarts egy rövid szünetet. Nem kell kiabálnod vagy "
          L"szótagolnod.");
    p.Add(L"Várd meg, amíg a gép befejezi a mondandóját, mielőtt újra "
          L"megszólalsz: amíg beszél, nem figyel rád, így amit közben mondasz, "
          L"elveszhet. Ha elrontottál egy színt, mondd azt, hogy „" +
          CommandWords(kWordCancel) + L"”: ez törli a sor utolsó színét.");
    return Paragraphs(p);
}

wxString Contact() {
    wxArrayString p;
    // The maker's name is filled in from kMakerName.
    p.Add(wxString::Format(L"A Tarkababot a %s csapata készítette.", kMakerName));
    p.Add(L"Kérdéseidet, ötleteidet és hibajelentéseidet szívesen fogadjuk a " +
          HtmlBold(kContactAddress) + L" címen. Ha hibát jelentesz, írd meg azt "
          L"is, milyen mikrofont és milyen Linux-rendszert használsz.");
    return Paragraphs(p);
}

// Mirrors Title: the logo cell on the right has the same kLogoCellWidth. %% is doubled for Format.
wxString ClosingTable() {
    return wxString::Format(L"<table border=0 width=100%%><tr><td><font size=-1>© %d %s. "
                            L"Minden jog fenntartva.</font></td><td width=%d align=right>",
                            kCopyrightYear, kMakerName, kLogoCellWidth) +
           kLogoImage + L"</td></tr><tr><td colspan=2 align=center><i>Szólj, és színt vall!"
                        L"</i></td></tr></table>";
}

}  // namespace

// Matched by index with kHelpSectionHeadings and with kSectionBodies in BuildHelpPage. "m4" is
// also the target of a link in SpokenWords.
const char *const kHelpSectionAnchors[kHelpSectionCount] = {"m1", "m2", "m3", "m4", "m5", "m6"};

// Stored as UTF-8 and converted with U and escaped when the page is built.
const char *const kHelpSectionHeadings[kHelpSectionCount] = {
    "Játékszabályok",
    "Így használhatod a Tarkababot a saját hangoddal:",
    "Így használhatod a Tarkababot a billentyűzetről:",
    "A mikrofonerősítés és az érzékenység beállítása",
    "Még néhány jótanács",
    "Kapcsolat",
};

// One colour per title letter, applied by Title in this order.
const char *const kHelpTitleColours[kHelpTitleLetters] = {
    "#ff4242", "#000000", "#3f40d6", "#ffb0b0", "#ffa248", "#ab58ab", "#fcef42", "#58ab58"};

wxString HtmlBold(const wxString &text) { return "<b>" + text + "</b>"; }

wxString HtmlLink(const wxString &target, const wxString &text) {
    return "<a href=\"" + target + "\">" + text + "</a>";
}

// An empty anchor element, used only as a jump target for links.
wxString HtmlAnchor(const wxString &name) { return "<a name=\"" + name + "\">" + "</a>"; }

// Escapes &, <, > and ", so text such as "a < b" appears literally. The output is never shorter
// than the input, so reserving the input length avoids some regrowth.
wxString HtmlEscape(const wxString &text) {
    wxString s;
    s.reserve(text.length());
    for (wxUniChar c : text) {
        switch (c.GetValue()) {
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '"': s += "&quot;"; break;
            default: s += c;
        }
    }
    return s;
}

// Replaces every space with &nbsp; so the text stays on one line. Spaces inside any markup in the
// text would be replaced too, so it should be given plain text.
wxString HtmlNoBreak(const wxString &text) {
    wxString s = text;
    s.Replace(" ", "&nbsp;");
    return s;
}

// Points at kHelpAnchorTop, the anchor BuildHelpPage places just before the title.
wxString HelpBackLink() {
    return HtmlLink(wxString("#") + kHelpAnchorTop, HtmlNoBreak(L"[vissza a súgó elejére]"));
}

// The page is built in a fixed order: head, top anchor, title, introduction and a rule, the
// sections one after another, then a rule, the closing table and the tail.
wxString BuildHelpPage() {
    using Section = wxString (*)();
    // Section bodies in the same order as kHelpSectionAnchors and kHelpSectionHeadings. All three
    // arrays have kHelpSectionCount entries and are matched by index.
    static const Section kSectionBodies[kHelpSectionCount] = {Rules, SpokenWords, Keys,
                                                              Microphone, Advice, Contact};
    wxString page = kHead;
    page += HtmlAnchor(kHelpAnchorTop);
    page += Title();
    page += "<p>" + Introduction() + kRule;
    for (int i = 0; i < kHelpSectionCount; ++i) {
        // The first section gets only a line break because the introduction already ends with a
        // rule. Every later section is preceded by a rule.
        page += i ? kRule : "<br>";
        page += HtmlAnchor(kHelpSectionAnchors[i]);
        page += HtmlBold(HtmlEscape(U(kHelpSectionHeadings[i])));
        // Every section body ends with a link back to the top of the page.
        page += "<p>" + kSectionBodies[i]() + "<p>" + HelpBackLink();
    }
    page += kRule;
    page += ClosingTable();
    page += kTail;
    return page;
}
