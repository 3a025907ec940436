/*
 * Turns a PDF's bytes into lines of text and a list of what could not be read. ReadPdfText opens
 * the document, Pages flattens the page tree into reading order, and one PageReader runs each
 * page's joined content streams operator by operator. Matrices track where a string lands, and
 * BeforeText compares that with the pen left by the string before to decide on a line end or a
 * space. The reader keeps its fonts from page to page, while NewPage must come before a page's Run
 * to reset the graphics state, pen and marked content. Document and reader spend one shared
 * WorkBudget.
 */
#include "inspect/documents/pdf_text.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inspect/documents/pdf_fonts.h"
#include "inspect/documents/pdf_objects.h"

namespace {

// The most text one document gives, and how deep its page tree, forms
// drawn in forms and saved graphics states may go.
constexpr std::size_t kMostText = std::size_t{16} << 20;
constexpr int kMostPageTreeDepth = 64;
constexpr int kMostFormDepth = 8;
constexpr std::size_t kMostSavedStates = 256;
constexpr std::size_t kMostOperands = 64;
// A move along the baseline wider than this share of the font's size is a
// space between words; kerning and rounding stay well below it.
constexpr double kWordGap = 0.2;
// A baseline that moves more than this share of the font's size starts a
// new line; superscripts and rounding stay below it.
constexpr double kLineMove = 0.5;

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // This matrix, then `then` (row vectors, as PDF writes them).
  Matrix Times(const Matrix& then) const {
    return {a * then.a + b * then.c,          a * then.b + b * then.d,
            c * then.a + d * then.c,          c * then.b + d * then.d,
            e * then.a + f * then.c + then.e, e * then.b + f * then.d + then.f};
  }
  // The order in Times matters: with m doubling, Translation(5, 0).Times(m) gives e = 10, a move
  // in m's own units, while m.Times(Translation(5, 0)) gives 5.
  static Matrix Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
};

// Needs six entries from `from` on, which the callers check. A non-finite number becomes 0 so that
// it cannot spread through later products.
Matrix MatrixOf(const std::vector<PdfObject>& operands, std::size_t from) {
  auto n = [&](std::size_t i) {
    const double value = operands[from + i].number;
    return std::isfinite(value) ? value : 0.0;
  };
  return {n(0), n(1), n(2), n(3), n(4), n(5)};
}

// What q saves and Q restores. The text and line matrices are not part of it, so Draw saves those
// itself. The font is borrowed from the reader's caches, and scaling is a fraction, 1 for 100%.
struct GraphicsState {
  Matrix ctm;
  const PdfFont* font = nullptr;
  double size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  double scaling = 1;
  double leading = 0;
  double rise = 0;
};

// Where the text drawn last ended, in device space, to judge whether what
// comes next is on the same line and how far along it.
struct Pen {
  bool any = false;
  double x = 0;
  double y = 0;
  double size = 0;
  bool ended_in_space = false;
};

class PageReader {
 public:
  PageReader(PdfDocument& document, DocumentLines& lines, WorkBudget& budget)
      : document_(document), lines_(lines), budget_(budget) {}

  // Draws the content `content` with `resources`; false with `why` set when
  // the budget is spent.
  void Run(std::string_view content, const PdfObject& resources, int depth);
  void NewPage() {
    lines_.EndLine();
    pen_ = Pen{};
    state_ = GraphicsState{};
    marked_.clear();
    replacing_ = 0;
    actual_text_.clear();
  }
  const std::string& problem() const { return problem_; }
  void ClearProblem() { problem_.clear(); }

 private:
  void Show(std::string_view bytes);
  void ShowArray(const PdfArray& items);
  void BeforeText();
  void Draw(const PdfObject& resources, const std::string& name, int depth);
  const PdfFont* FontNamed(const PdfObject& resources, const std::string& name);
  // Moves from the start of the current line, not from where the last string ended, and puts the
  // text position there too.
  void MoveLine(double x, double y) {
    line_ = Matrix::Translation(x, y).Times(line_);
    text_ = line_;
  }

  PdfDocument& document_;
  DocumentLines& lines_;
  WorkBudget& budget_;
  GraphicsState state_;
  std::vector<GraphicsState> saved_;
  Matrix text_;
  Matrix line_;
  Pen pen_;
  std::map<std::uint32_t, std::unique_ptr<PdfFont>> fonts_;
  // Held by pointer because state_.font points at the fonts, and a growing vector moves its
  // elements.
  std::vector<std::unique_ptr<PdfFont>> direct_fonts_;
  std::set<std::uint32_t> forms_drawing_;
  std::string problem_;
  // Marked content open (BMC, BDC), each whether it replaces its glyphs'
  // text with its ActualText; how many that do are open; the replacement
  // not yet written, for the first string shown inside.
  std::vector<bool> marked_;
  int replacing_ = 0;
  std::string actual_text_;
};

const PdfFont* PageReader::FontNamed(const PdfObject& resources, const std::string& name) {
  const PdfObject fonts = document_.Get(resources, "Font");
  const PdfObject& entry = fonts.Get(name);
  if (entry.Is(PdfObject::Kind::kReference)) {
    // An object number not seen before makes an empty slot here, filled once; later Tf operators
    // and pages reuse it.
    std::unique_ptr<PdfFont>& font = fonts_[entry.reference];
    if (!font) {
      font = std::make_unique<PdfFont>(PdfFont::Read(document_, document_.Resolve(entry)));
    }
    return font.get();
  }
  if (direct_fonts_.size() >= 256) {
    return direct_fonts_.back().get();
  }
  direct_fonts_.push_back(std::make_unique<PdfFont>(PdfFont::Read(document_, entry)));
  return direct_fonts_.back().get();
}

// Before each shown string: a new line when the baseline moved, a space
// when the pen moved along it by more than a word's gap.
void PageReader::BeforeText() {
  const Matrix at = Matrix::Translation(0, state_.rise).Times(text_).Times(state_.ctm);
  const Matrix size = Matrix{state_.size * state_.scaling, 0, 0, state_.size, 0, 0}.Times(at);
  // The length of the font's vertical unit after the transforms, so rotated text gets a true size
  // too: size 12 under a doubling matrix gives 24.
  const double height = std::hypot(size.c, size.d);
  const double x = at.e;
  const double y = at.f;
  if (pen_.any) {
    // With the larger of the two sizes, a size-8 superscript after size-12 text is judged by 12: a
    // vertical move of up to 6 stays on the line, and one of up to 2.4 along it adds no space.
    const double scale = std::max(height, pen_.size);
    if (std::fabs(y - pen_.y) > kLineMove * scale) {
      lines_.EndLine();
    } else if (std::fabs(x - pen_.x) > kWordGap * scale && !pen_.ended_in_space) {
      lines_.Append(" ");
      pen_.ended_in_space = true;
    }
  }
  pen_.any = true;
  pen_.x = x;
  pen_.y = y;
  pen_.size = height;
}

void PageReader::Show(std::string_view bytes) {
  if (state_.font == nullptr) {
    return;
  }
  BeforeText();
  // This follows BeforeText so that a line end or space comes before the replacement. Clearing it
  // means further strings inside the same marked content add nothing.
  if (replacing_ > 0) {
    lines_.Append(actual_text_);
    actual_text_.clear();
  }
  for (const PdfGlyph& glyph : state_.font->Glyphs(bytes)) {
    std::string text;
    for (char c : glyph.text) {
      // Control characters in a glyph's text (a line end in a literal
      // string) would break the line the report parser reads: a space.
      text.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
    }
    // Replaced glyphs are not written, but they still advance the text position below, which keeps
    // the next gap right.
    if (replacing_ == 0) {
      lines_.Append(text);
    }
    if (!text.empty()) {
      pen_.ended_in_space = text.back() == ' ';
    }
    // The width is a share of the font's size: 0.5 at size 12 with a char spacing of 1 moves 7
    // units at full scaling.
    const double advance = (glyph.width * state_.size + state_.char_spacing +
                            (glyph.word_space ? state_.word_spacing : 0)) *
                           state_.scaling;
    text_ = Matrix::Translation(std::isfinite(advance) ? advance : 0, 0).Times(text_);
  }
  // BeforeText left the pen at the string's start; moving it to the end makes the next call
  // measure the gap and not the string's width.
  const Matrix at = Matrix::Translation(0, state_.rise).Times(text_).Times(state_.ctm);
  pen_.x = at.e;
  pen_.y = at.f;
}

void PageReader::ShowArray(const PdfArray& items) {
  for (const PdfObject& item : items) {
    if (item.Is(PdfObject::Kind::kString)) {
      Show(item.text);
    } else if (item.Is(PdfObject::Kind::kNumber) && std::isfinite(item.number)) {
      // A number moves the pen back by thousandths of the font's size.
      const double move = -item.number / 1000 * state_.size * state_.scaling;
      // At size 12 and full scaling, -250 moves 3 units on, more than the 2.4 of a word gap, so
      // the next string gets a space; -150 moves 1.8 and adds none.
      text_ = Matrix::Translation(move, 0).Times(text_);
    }
  }
}

void PageReader::Draw(const PdfObject& resources, const std::string& name, int depth) {
  const PdfObject objects = document_.Get(resources, "XObject");
  const PdfObject& entry = objects.Get(name);
  const PdfObject form = document_.Resolve(entry);
  // The insert stands last, so a form refused by an earlier test is not marked as being drawn. It
  // fails for a form already being drawn, which ends a loop of forms.
  if (!form.Is(PdfObject::Kind::kStream) || !document_.Get(form, "Subtype").IsName("Form") ||
      depth >= kMostFormDepth || !forms_drawing_.insert(form.reference).second) {
    return;
  }
  std::string why;
  bool too_large = false;
  const std::optional<std::string> content = document_.StreamBytes(form, why, too_large);
  if (content) {
    const GraphicsState outer = state_;
    const Matrix outer_text = text_;
    const Matrix outer_line = line_;
    const PdfObject matrix = document_.Get(form, "Matrix");
    if (matrix.array && matrix.array->size() == 6) {
      state_.ctm = MatrixOf(*matrix.array, 0).Times(state_.ctm);
    }
    const PdfObject own = document_.Get(form, "Resources");
    Run(*content, own.Is(PdfObject::Kind::kDictionary) ? own : resources, depth + 1);
    state_ = outer;
    text_ = outer_text;
    line_ = outer_line;
  }
  // A broken stream can give both content and a reason, so this is tested whether or not the form
  // was drawn. The first problem is the one kept.
  if (!why.empty() && problem_.empty()) {
    problem_ = why == WorkBudget::kSpent ? why : "a form drawn on it " + why;
  }
  forms_drawing_.erase(form.reference);
}

void PageReader::Run(std::string_view content, const PdfObject& resources, int depth) {
  if (!budget_.Spend(content.size())) {
    problem_ = std::string(WorkBudget::kSpent);
    return;
  }
  PdfParser parser(content);
  std::vector<PdfObject> operands;
  const std::size_t saved_before = saved_.size();
  while (std::optional<PdfObject> token = parser.Next(false)) {
    if (!token->Is(PdfObject::Kind::kKeyword)) {
      if (operands.size() < kMostOperands) {
        operands.push_back(std::move(*token));
      }
      continue;
    }
    const std::string& op = token->text;
    const std::size_t n = operands.size();
    // Counts back from the last operand, which is 1, so extra ones in front do no harm. The caller
    // must have checked that there are enough.
    auto number = [&](std::size_t from_end) {
      const double value = operands[n - from_end].number;
      return std::isfinite(value) ? value : 0.0;
    };
    auto all_numbers = [&](std::size_t count) {
      if (n < count) {
        return false;
      }
      for (std::size_t i = n - count; i < n; ++i) {
        if (!operands[i].Is(PdfObject::Kind::kNumber)) {
          return false;
        }
      }
      return true;
    };
    if (op == "BT") {
      text_ = Matrix{};
      line_ = Matrix{};
    } else if (op == "Tf" && n >= 2 && operands[n - 2].Is(PdfObject::Kind::kName)) {
      state_.font = FontNamed(resources, operands[n - 2].text);
      state_.size = number(1);
    } else if (op == "Td" && all_numbers(2)) {
      MoveLine(number(2), number(1));
    } else if (op == "TD" && all_numbers(2)) {
      // `0 -14 TD` sets the leading to 14, so a later T* moves down by another 14.
      state_.leading = -number(1);
      MoveLine(number(2), number(1));
    } else if (op == "Tm" && all_numbers(6)) {
      line_ = MatrixOf(operands, n - 6);
      text_ = line_;
    } else if (op == "T*") {
      MoveLine(0, -state_.leading);
    } else if (op == "TL" && all_numbers(1)) {
      state_.leading = number(1);
    } else if (op == "Tc" && all_numbers(1)) {
      state_.char_spacing = number(1);
    } else if (op == "Tw" && all_numbers(1)) {
      state_.word_spacing = number(1);
    } else if (op == "Tz" && all_numbers(1)) {
      state_.scaling = number(1) / 100;
    } else if (op == "Ts" && all_numbers(1)) {
      state_.rise = number(1);
    } else if (op == "Tj" && n >= 1) {
      Show(operands[n - 1].text);
    } else if (op == "'" && n >= 1) {
      MoveLine(0, -state_.leading);
      Show(operands[n - 1].text);
    } else if (op == "\"" && n >= 3) {
      // The operands are word spacing, char spacing and string, hence third and second from the
      // end.
      state_.word_spacing = number(3);
      state_.char_spacing = number(2);
      MoveLine(0, -state_.leading);
      Show(operands[n - 1].text);
    } else if (op == "TJ" && n >= 1 && operands[n - 1].array) {
      ShowArray(*operands[n - 1].array);
    } else if (op == "q") {
      if (saved_.size() < kMostSavedStates) {
        saved_.push_back(state_);
      }
    } else if (op == "Q") {
      // Pops only what this Run pushed, so extra Qs in a form cannot take states its caller saved.
      if (saved_.size() > saved_before) {
        state_ = saved_.back();
        saved_.pop_back();
      }
    } else if (op == "cm" && all_numbers(6)) {
      state_.ctm = MatrixOf(operands, n - 6).Times(state_.ctm);
    } else if ((op == "BDC" || op == "BMC") && marked_.size() < kMostSavedStates) {
      // Marked content with an ActualText (as a writer gives a glyph that
      // its ToUnicode cannot, or a ligature) is read as that text.
      const PdfObject actual =
          op == "BDC" && n >= 1 ? document_.Get(operands[n - 1], "ActualText") : PdfObject{};
      const bool replaces = actual.Is(PdfObject::Kind::kString);
      marked_.push_back(replaces);
      // Only the outermost replacement's text is kept; one nested inside it just raises the count.
      if (replaces && replacing_++ == 0) {
        actual_text_.clear();
        for (char c : Utf8FromPdfTextString(actual.text)) {
          actual_text_.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
        }
      }
    } else if (op == "EMC" && !marked_.empty()) {
      // The count drops only for an entry that raised it. At the outermost end, text still
      // unwritten because no string was shown inside is written here.
      if (marked_.back() && --replacing_ == 0) {
        lines_.Append(actual_text_);
        actual_text_.clear();
      }
      marked_.pop_back();
    } else if (op == "Do" && n >= 1 && operands[n - 1].Is(PdfObject::Kind::kName)) {
      Draw(resources, operands[n - 1].text, depth);
    } else if (op == "BI") {
      // An inline picture: its data, after ID, runs to an EI between blanks.
      std::size_t at = content.find("ID", parser.at());
      // The search for EI starts 3 past ID, over the blank that follows it. Picture data can hold
      // these letters by chance, so an EI without blanks around it is passed over. When no EI is
      // left, the rest of the content counts as picture.
      while (at != std::string_view::npos) {
        const std::size_t end = content.find("EI", at + 3);
        if (end == std::string_view::npos) {
          at = content.size();
          break;
        }
        if (IsPdfBlank(content[end - 1]) &&
            (end + 2 >= content.size() || IsPdfBlank(content[end + 2]))) {
          at = end + 2;
          break;
        }
        at = end;
      }
      parser.Seek(at == std::string_view::npos ? content.size() : at);
    }
    // Unknown operators end up here too, so their operands do not leak into the next one.
    operands.clear();
    if (lines_.full() || budget_.spent()) {
      return;
    }
  }
  // Drops states left by a q without its Q, so that the caller's next Q gets its own.
  saved_.resize(std::min(saved_.size(), saved_before));
}

// The pages in order, through the page tree from the catalog, each with the
// resources it inherits; a node seen before (a tree that loops) is passed.
struct Page {
  PdfObject page;
  PdfObject resources;
};

std::vector<Page> Pages(PdfDocument& document, std::string& problem) {
  std::vector<Page> pages;
  const PdfObject catalog = document.Get(document.trailer(), "Root");
  std::set<std::uint32_t> seen;
  struct Visit {
    PdfObject node;
    PdfObject resources;
    int depth;
  };
  // The node stays an unresolved reference so that its number can be checked in `seen`. A stack of
  // its own in place of recursion keeps a deep tree off the call stack.
  std::vector<Visit> stack{{catalog.Get("Pages"), PdfObject{}, 0}};
  while (!stack.empty() && !document.budget_spent()) {
    Visit visit = std::move(stack.back());
    stack.pop_back();
    if (visit.node.Is(PdfObject::Kind::kReference) && !seen.insert(visit.node.reference).second) {
      problem = "its page tree loops";
      continue;
    }
    const PdfObject node = document.Resolve(visit.node);
    if (!node.Is(PdfObject::Kind::kDictionary)) {
      continue;
    }
    const PdfObject own = document.Get(node, "Resources");
    const PdfObject resources = own.Is(PdfObject::Kind::kDictionary) ? own : visit.resources;
    const PdfObject kids = document.Get(node, "Kids");
    // A node with Kids is an inner one unless its Type says Page; a dictionary without Kids counts
    // as a page even when its Type is missing.
    if (kids.array && !document.Get(node, "Type").IsName("Page")) {
      if (visit.depth >= kMostPageTreeDepth) {
        problem = "its page tree is deeper than is read";
        continue;
      }
      // The last pushed is the first popped, so pushing the kids backwards visits them in order.
      for (auto kid = kids.array->rbegin(); kid != kids.array->rend(); ++kid) {
        stack.push_back({*kid, resources, visit.depth + 1});
      }
    } else {
      pages.push_back({node, resources});
    }
  }
  return pages;
}

}  // namespace

// The marker may follow other bytes but must lie wholly within the first 1024, so it starts at
// offset 1019 at the latest.
bool IsPdfStart(std::string_view start) {
  return start.substr(0, 1024).find("%PDF-") != std::string_view::npos;
}

DocumentText ReadPdfText(std::string_view bytes, WorkBudget& budget) {
  DocumentText result;
  if (!IsPdfStart(bytes)) {
    result.problems.push_back({DocumentUnread::kUndecodable, "it is not a PDF document"});
    return result;
  }
  PdfDocument document(bytes, budget);
  if (!document.problem().empty()) {
    result.problems.push_back(
        {document.encrypted() ? DocumentUnread::kEncrypted : DocumentUnread::kUndecodable,
         document.problem()});
    return result;
  }
  std::string tree_problem;
  const std::vector<Page> pages = Pages(document, tree_problem);
  // This is no reason to stop: pages found outside the broken branch are still read.
  if (!tree_problem.empty()) {
    result.problems.push_back({DocumentUnread::kUndecodable, tree_problem});
  }
  if (pages.empty() && !document.budget_spent()) {
    result.problems.push_back({DocumentUnread::kUndecodable, "it has no pages that can be found"});
  }
  DocumentLines lines(result, kMostText);
  PageReader reader(document, lines, budget);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string name = "page " + std::to_string(i + 1) + ": ";
    if (budget.spent()) {
      result.problems.push_back(
          {DocumentUnread::kTooLarge, name + std::string(WorkBudget::kSpent)});
      break;
    }
    const PdfObject contents = document.Get(pages[i].page, "Contents");
    std::vector<PdfObject> streams;
    if (contents.array) {
      for (const PdfObject& item : *contents.array) {
        streams.push_back(document.Resolve(item));
      }
    } else if (!contents.Is(PdfObject::Kind::kNull)) {
      streams.push_back(contents);
    }
    // A page's content streams are one content, cut anywhere between tokens.
    std::string content;
    std::string why;
    bool too_large = false;
    for (const PdfObject& stream : streams) {
      std::string this_why;
      const std::optional<std::string> piece = document.StreamBytes(stream, this_why, too_large);
      if (piece) {
        content += *piece;
        // Without the line end, a piece ending in 12 and the next starting with 5 would read as
        // 125.
        content += '\n';
      }
      if (why.empty()) {
        why = this_why;
      }
      if (too_large) {
        break;
      }
    }
    if (!why.empty()) {
      result.problems.push_back(
          {too_large ? DocumentUnread::kTooLarge : DocumentUnread::kUndecodable,
           name + (why == WorkBudget::kSpent ? why : "its content stream " + why)});
    }
    reader.NewPage();
    // Otherwise this page would report the problem of the one before.
    reader.ClearProblem();
    reader.Run(content, pages[i].resources, 0);
    if (!reader.problem().empty()) {
      result.problems.push_back(
          {budget.spent() ? DocumentUnread::kTooLarge : DocumentUnread::kUndecodable,
           name + reader.problem()});
    }
    if (lines.full()) {
      break;
    }
  }
  // NewPage closes the line of the page before it; the last page's line is closed here.
  lines.EndLine();
  return result;
}
