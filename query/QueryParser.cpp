/*
 * Turns a query's text into a tree of Node values, and an order text into OrderKeys. A Lexer cuts
 * the text into tokens on demand. A recursive-descent Parser keeps one token of lookahead in
 * token_ and descends from `or` through `and` to `not` and parentheses, down to single
 * comparisons, which makes `and` bind tighter than `or`. A failing step stores a located
 * QueryError in error_ and returns null, every caller passes that null up, and parse turns it into
 * the result's error. Limits on length, nesting and the number of comparisons are checked as the
 * text is read.
 */
#include "query/QueryLanguage.h"

#include <cassert>

namespace query {

// For example, position 4 and length 3 give "column 5: message", the query on the next line, and
// three carets under its fifth to seventh characters.
QString QueryError::Describe(const QString& queryText) const {
    // The query on one line, so the caret stands under the place.
    QString shown = queryText;
    // Each line break or tab becomes exactly one space, so character positions still line up with
    // the caret line.
    for (QChar& c : shown)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    // The first arg fills %1; the multi-argument arg then fills %2 to %5 in one pass, so a %
    // inside the message or the query is never substituted again.
    return QStringLiteral("column %1: %2\n  %3\n  %4%5")
        .arg(position + 1)
        .arg(message, shown, QString(position, QLatin1Char(' ')), QString(std::max(1, length), QLatin1Char('^')));
}

namespace {

// An End token still has a position, the text's length after trailing spaces, so errors at the end
// point just past the last character.
struct Token {
    enum class Type { End, Word, Text, Number, Op, Range, Open, Close, Comma } type = Type::End;
    QString text;  // a word as typed, a text's value, an operator
    double number = 0;
    bool wholeNumber = true;
    int position = 0;
    int length = 0;
};

// Holds only a reference to the text, which must outlive the Lexer; i_ moves forward only through
// finish.
class Lexer {
public:
    explicit Lexer(const QString& text) : s_(text) {}

    // The next token; false with `error` when the text cannot be read there.
    bool next(Token& t, QueryError& error) {
        while (i_ < s_.size() && s_[i_].isSpace()) ++i_;
        // A fresh Token, so nothing from the previous one survives into this one.
        t = Token();
        t.position = int(i_);
        if (i_ >= s_.size())
            return true;
        const QChar c = s_[i_];
        if (c == QLatin1Char('"'))
            return text(t, error);
        // A minus starts a number only when a digit follows at once: "-5" is a number, while in "-
        // 5" the lone minus goes to symbol and is rejected.
        if (c.isDigit() || (c == QLatin1Char('-') && i_ + 1 < s_.size() && s_[i_ + 1].isDigit()))
            return number(t);
        // Words start with a letter or underscore, so "2x" reads as the number 2 and then the word
        // x.
        if (c.isLetter() || c == QLatin1Char('_'))
            return word(t);
        return symbol(t, error);
    }

private:
    // A backslash is dropped only before a quote or a backslash: "a\"b" gives a"b, while "C:\x"
    // keeps its backslash. A backslash as the last character therefore leaves the text unclosed.
    bool text(Token& t, QueryError& error) {
        t.type = Token::Type::Text;
        qsizetype j = i_ + 1;
        for (; j < s_.size() && s_[j] != QLatin1Char('"'); ++j) {
            if (s_[j] == QLatin1Char('\\') && j + 1 < s_.size() &&
                (s_[j + 1] == QLatin1Char('"') || s_[j + 1] == QLatin1Char('\\')))
                ++j;
            t.text += s_[j];
        }
        // The error points at the opening quote, since the text ran to its end without a closing
        // quote.
        if (j >= s_.size()) {
            error = {t.position, 1, QStringLiteral("this text has no closing \"")};
            return false;
        }
        finish(t, j + 1);
        return true;
    }

    // The first character is already known to be a digit or a minus, so scanning starts after it.
    bool number(Token& t) {
        t.type = Token::Type::Number;
        qsizetype j = i_ + 1;
        while (j < s_.size() && s_[j].isDigit()) ++j;
        // A decimal point only before a digit: 1960..1969 is a range.
        if (j + 1 < s_.size() && s_[j] == QLatin1Char('.') && s_[j + 1].isDigit()) {
            t.wholeNumber = false;
            ++j;
            while (j < s_.size() && s_[j].isDigit()) ++j;
        }
        // The slice includes any minus sign, so "-12.5" gives -12.5.
        t.text = s_.mid(i_, j - i_);
        t.number = t.text.toDouble();
        finish(t, j);
        return true;
    }

    // A dot stays inside a word only before a letter: "album.year" is one word, and "album." stops
    // before its dot.
    bool word(Token& t) {
        t.type = Token::Type::Word;
        qsizetype j = i_;
        while (j < s_.size() && (s_[j].isLetterOrNumber() || s_[j] == QLatin1Char('_') ||
                                 (s_[j] == QLatin1Char('.') && j + 1 < s_.size() && s_[j + 1].isLetter())))
            ++j;
        t.text = s_.mid(i_, j - i_);
        finish(t, j);
        return true;
    }

    // Two-character operators are tried first, so "<=" is not read as "<" and then "=". At the
    // last character, mid gives a single character, which matches none of them.
    bool symbol(Token& t, QueryError& error) {
        static const char* const twoCharacters[] = {"!=", "<=", ">=", "^=", ".."};
        const QString two = s_.mid(i_, 2);
        for (const char* op : twoCharacters) {
            if (two == QLatin1String(op)) {
                t.type = two == QLatin1String("..") ? Token::Type::Range : Token::Type::Op;
                t.text = two;
                finish(t, i_ + 2);
                return true;
            }
        }
        const QChar c = s_[i_];
        if (QStringLiteral("=<>~").contains(c))
            t.type = Token::Type::Op;
        else if (c == QLatin1Char('('))
            t.type = Token::Type::Open;
        else if (c == QLatin1Char(')'))
            t.type = Token::Type::Close;
        else if (c == QLatin1Char(','))
            t.type = Token::Type::Comma;
        else {
            // A lone "!", "-" or "." lands here, as does any other character outside the language.
            error = {t.position, 1, QStringLiteral("\"%1\" has no meaning here").arg(c)};
            return false;
        }
        t.text = c;
        finish(t, i_ + 1);
        return true;
    }

    // The length runs from the token's start (i_) to end; only then does i_ move on.
    void finish(Token& t, qsizetype end) {
        t.length = int(end - i_);
        i_ = end;
    }

    const QString& s_;
    qsizetype i_ = 0;
};

// Keywords match in any case, so AND, And and and all join comparisons.
bool isWord(const Token& t, const char* word) {
    return t.type == Token::Type::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The lexer turns ".." into a Range token, so only these eight operator texts ever reach this
// function.
Op opOf(const QString& text) {
    static const std::pair<const char*, Op> ops[] = {
        {"=", Op::Equal},   {"!=", Op::NotEqual},      {"<", Op::Less}, {"<=", Op::LessEqual},
        {">", Op::Greater}, {">=", Op::GreaterEqual}, {"~", Op::Contains}, {"^=", Op::StartsWith}};
    for (const auto& [name, op] : ops)
        if (text == QLatin1String(name))
            return op;
    assert(false && "the lexer makes only these operators");
    return Op::Equal;
}

// Used in messages, e.g. "album.year holds a number, not text".
QString kindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text: return QStringLiteral("text");
    case FieldKind::People: return QStringLiteral("names");
    case FieldKind::Number: return QStringLiteral("a number");
    case FieldKind::YesNo: return QStringLiteral("yes or no");
    }
    return QString();
}

class Parser {
public:
    explicit Parser(const QString& text) : lexer_(text), text_(text) {}

    // The length is checked before any lexing; the error then points at the first character past
    // the limit.
    ParseResult parse() {
        ParseResult result;
        if (text_.size() > kMaxQueryLength) {
            result.error = {kMaxQueryLength, 1,
                            QStringLiteral("the query is too long (at most %1 characters)").arg(kMaxQueryLength)};
            return result;
        }
        // Reads the first token into token_; every later step expects the lookahead to be filled
        // already.
        if (!advance())
            return failed();
        // Text that is empty or only whitespace yields End at once.
        if (token_.type == Token::Type::End)
            return failWith(QStringLiteral("the query is empty: name a field, e.g. album.genre = \"Jazz\""));
        std::unique_ptr<Node> root = either();
        // either stops at the first token it cannot use, so anything left over is an error; a
        // stray ")" gets its own message.
        if (root && token_.type != Token::Type::End)
            root = fail(token_.type == Token::Type::Close ? QStringLiteral("this ) has no ( before it")
                                                          : QStringLiteral("expected and, or or the end of the query"));
        if (!root)
            return failed();
        result.root = std::move(root);
        return result;
    }

private:
    // Copies the stored error into a result with a null root, so ok() is false.
    ParseResult failed() {
        ParseResult r;
        r.error = error_;
        return r;
    }
    ParseResult failWith(const QString& message) {
        fail(message);
        return failed();
    }
    std::unique_ptr<Node> fail(const QString& message) { return failAt(token_, message); }
    // The length is at least 1, so an End token, whose length is 0, still gets one caret.
    std::unique_ptr<Node> failAt(const Token& t, const QString& message) {
        error_ = {t.position, std::max(1, t.length), message};
        return nullptr;
    }
    bool advance() { return lexer_.next(token_, error_); }

    // Two or more operands of `and` or `or` become one node with them all.
    std::unique_ptr<Node> joined(Node::Kind kind, const char* word, std::unique_ptr<Node> (Parser::*operand)()) {
        // One operand with no keyword after it is returned as it is, so an And or Or node always
        // has two or more children.
        std::unique_ptr<Node> first = (this->*operand)();
        if (!first || !isWord(token_, word))
            return first;
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->children.push_back(std::move(first));
        // "a and b and c" becomes one And node with three children rather than nested pairs; on a
        // failure the partly built node is freed with its unique_ptr.
        while (isWord(token_, word)) {
            if (!advance())
                return nullptr;
            std::unique_ptr<Node> next = (this->*operand)();
            if (!next)
                return nullptr;
            node->children.push_back(std::move(next));
        }
        return node;
    }
    // Because `or` is built from `and` operands, "a or b and c" parses as Or(a, And(b, c)).
    std::unique_ptr<Node> either() { return joined(Node::Kind::Or, "or", &Parser::both); }
    std::unique_ptr<Node> both() { return joined(Node::Kind::And, "and", &Parser::unary); }

    // depth_ counts only `not` and "(" nested inside one another and drops again when each
    // returns, so "(a) and (b)" reaches depth 1 twice; 65 nested `not` fail.
    std::unique_ptr<Node> unary() {
        if (isWord(token_, "not") || token_.type == Token::Type::Open) {
            if (++depth_ > kMaxNesting)
                return fail(QStringLiteral("the query nests too deep (at most %1 levels)").arg(kMaxNesting));
            std::unique_ptr<Node> inner = isWord(token_, "not") ? negation() : parenthesised();
            --depth_;
            return inner;
        }
        return comparison();
    }

    // The operand is a unary, not a whole expression, so "not a and b" parses as And(Not(a), b),
    // and "not not x" as Not(Not(x)).
    std::unique_ptr<Node> negation() {
        if (!advance())
            return nullptr;
        std::unique_ptr<Node> operand = unary();
        if (!operand)
            return nullptr;
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Not;
        node->children.push_back(std::move(operand));
        return node;
    }

    // The parentheses make no node of their own; the inner expression is returned directly.
    std::unique_ptr<Node> parenthesised() {
        const Token open = token_;
        if (!advance())
            return nullptr;
        if (token_.type == Token::Type::Close)
            return fail(QStringLiteral("nothing between ( and )"));
        std::unique_ptr<Node> inner = either();
        if (!inner)
            return nullptr;
        // When the text ran out, the error points back at the unclosed "(" instead of at the end.
        if (token_.type != Token::Type::Close)
            return token_.type == Token::Type::End ? failAt(open, QStringLiteral("this ( is not closed"))
                                                   : fail(QStringLiteral("expected and, or or )"));
        if (!advance())
            return nullptr;
        return inner;
    }

    // The words and, or, yes and no cannot stand for a field. `not` never gets here, because unary
    // has already taken it.
    std::unique_ptr<Node> comparison() {
        if (token_.type != Token::Type::Word || isWord(token_, "and") || isWord(token_, "or") ||
            isWord(token_, "yes") || isWord(token_, "no"))
            return fail(token_.type == Token::Type::End ? QStringLiteral("the query ends too soon: expected a field")
                                                        : QStringLiteral("expected a field, e.g. album.genre"));
        const Field* field = FindField(token_.text);
        if (!field)
            return fail(QStringLiteral("no field is called %1; the fields are: %2")
                            .arg(token_.text, FieldNames().join(QStringLiteral(", "))));
        // Counted across the whole query, before the node is built.
        if (++comparisons_ > kMaxComparisons)
            return fail(QStringLiteral("the query has too many comparisons (at most %1)").arg(kMaxComparisons));
        auto node = std::make_unique<Node>();
        node->field = field;
        // Kept so that later compilation errors can point at the field's name.
        node->position = token_.position;
        if (!advance())
            return nullptr;
        // An operator leads to compared. A bare value leads to ranged, as in "album.year
        // 1960..1969". Anything else is accepted only after a yes/no field, which then means "=
        // yes", so "not track.live" becomes Not(live = yes); the token after the field is left in
        // token_ for the caller.
        if (token_.type == Token::Type::Op)
            return compared(std::move(node));
        if (token_.type == Token::Type::Number || token_.type == Token::Type::Text || isWord(token_, "yes") ||
            isWord(token_, "no"))
            return ranged(std::move(node));
        if (field->kind != FieldKind::YesNo)
            return fail(QStringLiteral("expected an operator (= != < <= > >= ~ ^=) or a range after %1")
                            .arg(QLatin1String(field->name)));
        node->value.type = Value::Type::YesNo;  // a yes/no field alone: it says yes
        node->value.yes = true;
        return node;
    }

    // ~ and ^= take only text and people fields; < <= > >= are refused on yes/no fields. value
    // reads the operand and checks its type against the field's kind.
    std::unique_ptr<Node> compared(std::unique_ptr<Node> node) {
        node->op = opOf(token_.text);
        const Token opToken = token_;
        const FieldKind kind = node->field->kind;
        const bool textOnly = node->op == Op::Contains || node->op == Op::StartsWith;
        if (textOnly && kind != FieldKind::Text && kind != FieldKind::People)
            return fail(QStringLiteral("%1 compares text; %2 holds %3")
                            .arg(opToken.text, QLatin1String(node->field->name), kindName(kind)));
        const bool ordered = node->op != Op::Equal && node->op != Op::NotEqual && !textOnly;
        if (ordered && kind == FieldKind::YesNo)
            return fail(QStringLiteral("%1 holds yes or no: compare it with = or !=").arg(QLatin1String(node->field->name)));
        if (!advance() || !value(*node, node->value))
            return nullptr;
        // value lets "" through for any operator that is not a range, so an ordered comparison
        // with "" on a number field is refused here: album.year = "" passes, album.year < "" does
        // not.
        if (ordered && node->value.type == Value::Type::Text && node->value.text.isEmpty() && kind != FieldKind::Text &&
            kind != FieldKind::People)
            return failAt(valueToken_, QStringLiteral("only = \"\" and != \"\" ask whether %1 is empty")
                                           .arg(QLatin1String(node->field->name)));
        if (textOnly && node->value.type != Value::Type::Text)
            return failAt(valueToken_, QStringLiteral("%1 needs text in double quotes").arg(opToken.text));
        return node;
    }

    // Only number fields take a bare value, as a range. op is set to Range before value is called,
    // so an empty text is not allowed as either end.
    std::unique_ptr<Node> ranged(std::unique_ptr<Node> node) {
        const FieldKind kind = node->field->kind;
        if (kind != FieldKind::Number)
            return fail(QStringLiteral("expected an operator (= != < <= > >= ~ ^=) after %1; only numbers take a "
                                       "range low..high")
                            .arg(QLatin1String(node->field->name)));
        node->op = Op::Range;
        if (!value(*node, node->value))
            return nullptr;
        // Saved because reading the high end overwrites valueToken_, and an inverted range is
        // reported at its low end.
        const Token low = valueToken_;
        if (token_.type != Token::Type::Range)
            return fail(QStringLiteral("expected .. and the range's other end, e.g. %1 1960..1969")
                            .arg(QLatin1String(node->field->name)));
        if (!advance() || !value(*node, node->high))
            return nullptr;
        // Both ends are numbers by now, because value accepts only numbers for a number field.
        // Equal ends, as in 1965..1965, are allowed; 1969..1960 is refused.
        if (node->high.number < node->value.number)
            return failAt(low, QStringLiteral("the range's low end is above its high end"));
        return node;
    }

    // The value after a field and its operator, of the field's kind.
    bool value(const Node& node, Value& v) {
        // Remembered so that checks made after value returns can point at the value rather than at
        // the token after it.
        valueToken_ = token_;
        const FieldKind kind = node.field->kind;
        if (token_.type == Token::Type::Text) {
            v.type = Value::Type::Text;
            v.text = token_.text;
            // An empty text outside a range is allowed on any kind, e.g. track.bpm = "" asks for
            // tracks without a tempo; any other text needs a text or people field.
            const bool emptyAsk = v.text.isEmpty() && node.op != Op::Range;
            if (kind != FieldKind::Text && kind != FieldKind::People && !emptyAsk)
                return bool(fail(QStringLiteral("%1 holds %2, not text").arg(QLatin1String(node.field->name), kindName(kind))));
        } else if (token_.type == Token::Type::Number) {
            v.type = Value::Type::Number;
            v.number = token_.number;
            v.wholeNumber = token_.wholeNumber;
            if (kind != FieldKind::Number)
                return bool(fail(kind == FieldKind::YesNo
                                     ? QStringLiteral("%1 holds yes or no, not a number").arg(QLatin1String(node.field->name))
                                     : QStringLiteral("%1 holds %2: put the value in double quotes")
                                           .arg(QLatin1String(node.field->name), kindName(kind))));
        } else if (isWord(token_, "yes") || isWord(token_, "no")) {
            v.type = Value::Type::YesNo;
            v.yes = isWord(token_, "yes");
            if (kind != FieldKind::YesNo)
                return bool(fail(QStringLiteral("%1 holds %2, not yes or no").arg(QLatin1String(node.field->name), kindName(kind))));
        } else {
            return bool(fail(token_.type == Token::Type::End
                                 ? QStringLiteral("the query ends too soon: expected a value")
                                 : QStringLiteral("expected a value: text in double quotes, a number, yes or no")));
        }
        return advance();
    }

    // lexer_ and text_ refer to the text given to the constructor; error_ holds the failure that
    // ended the parse.
    Lexer lexer_;
    const QString& text_;
    Token token_;
    Token valueToken_;
    QueryError error_;
    int depth_ = 0;
    int comparisons_ = 0;
};

}  // namespace

// A new Parser on each call, so the depth and comparison counts start at zero every time.
ParseResult Parse(const QString& text) { return Parser(text).parse(); }

// Reads "album.year desc, track.title" as two keys, the first descending and the second ascending.
// keys is cleared first, and after a failure it may still hold the keys read before the error. An
// empty text, or a comma at the end, fails with "expected a field". The same field may appear more
// than once.
bool ParseOrder(const QString& text, QList<OrderKey>& keys, QueryError& error) {
    Lexer lexer(text);
    Token t;
    keys.clear();
    const auto failAt = [&](const Token& at, const QString& message) {
        error = {at.position, std::max(1, at.length), message};
        return false;
    };
    if (!lexer.next(t, error))
        return false;
    while (true) {
        if (t.type != Token::Type::Word)
            return failAt(t, QStringLiteral("expected a field, e.g. album.year"));
        OrderKey key;
        key.field = FindField(t.text);
        if (!key.field)
            return failAt(t, QStringLiteral("no field is called %1; the fields are: %2")
                                 .arg(t.text, FieldNames().join(QStringLiteral(", "))));
        if (!lexer.next(t, error))
            return false;
        // asc and desc match in any case and are optional; a key without either rises.
        if (isWord(t, "asc") || isWord(t, "desc")) {
            key.descending = isWord(t, "desc");
            if (!lexer.next(t, error))
                return false;
        }
        keys << key;
        if (t.type == Token::Type::End)
            return true;
        if (t.type != Token::Type::Comma)
            return failAt(t, QStringLiteral("expected asc, desc or a comma and the next field"));
        if (!lexer.next(t, error))
            return false;
    }
}

}  // namespace query
