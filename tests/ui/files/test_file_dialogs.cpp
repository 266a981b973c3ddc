// The file-transfer dialogs on a shown window (overwrite, removal, rename). Writes screenshots
// (file-*.png in the test build folder).
#include "account_fixture.h"
#include "dialog_test_util.h"

#include "foundation/window_context.h"
#include "models/session/model.h"
#include "ui/theme.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/files/overlay_file_dialogs.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Returns the last visible child of type T with the given object name. Deferred deletes are
// flushed first, so a dialog closed by the previous step is already gone. Scanning from the end
// prefers the widget found last when several share a name, such as a remember box left from an
// earlier question.
template <typename T>
T* find(QWidget* window, const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto all = window->findChildren<T*>(name);
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if ((*it)->isVisible()) return *it;
    return nullptr;
}

// Result slot filled by a watched task; done turns true only after value is set, so tests poll
// done before reading value.
template <typename T>
struct Outcome {
    bool done = false;
    T value{};
};

// Awaits the dialog task and stores its result, staying suspended until the dialog answers.
template <typename T>
QCoro::Task<> follow(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    out->value = co_await std::move(task);
    out->done = true;
}

// The returned outcome is shared with the running coroutine, so the test can poll it after the
// task handle here is dropped.
template <typename T>
std::shared_ptr<Outcome<T>> watch(QCoro::Task<T> task) {
    auto out = std::make_shared<Outcome<T>>();
    [[maybe_unused]] auto running = follow<T>(std::move(task), out);
    return out;
}

// Joins the non-empty texts of labels visible within root with " | ", so a test can look for a
// phrase in any of them.
QString texts(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
    return out.join(" | ");
}

}  // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> f;
    // One dialogs object serves every test, which is how the remember box's checked state carries
    // from overwriteQuestion into removalQuestion.
    OverlayFileDialogs dialogs;

    // Grabs the widget in the light and then the dark theme, processing events so the restyle
    // applies before each grab. It then returns to light so later checks see the default.
    void shoot(QWidget* w, const QString& name) {
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            f->ctx().theme().setMode(mode);
            QCoreApplication::processEvents();
            const QString file = QString(PALLISANT_TEST_BINARY_DIR) + "/file-" + name + (mode == ThemeMode::dark ? "-dark" : "-light") + ".png";
            QVERIFY(w->grab().save(file));
        }
        f->ctx().theme().setMode(ThemeMode::light);
    }

private Q_SLOTS:
    // A fresh fixture per test, destroyed in cleanup, so no window outlives its test.
    void init() { f = std::make_unique<AccountFixture>(true); }
    void cleanup() { f.reset(); }

    void overwriteQuestion() {
        // The last argument true asks for the identical-file tip checked below; the later calls
        // pass false and the tip is absent.
        auto out = watch(dialogs.confirmOverwrite(f->ffi(), "Overwrite", "/home/u/report.txt", true));
        auto* dialog = find<CustomAlertDialog>(f->window(), "fileOverwriteDialog");
        QVERIFY(dialog);
        QVERIFY(texts(dialog).contains("This file exists, skip or overwrite this file?"));
        QVERIFY(texts(dialog).contains("/home/u/report.txt"));
        QVERIFY(find<QLabel>(f->window(), "fileOverwriteIdentical"));
        auto* remember = find<QCheckBox>(f->window(), "fileDialogRemember");
        QVERIFY(remember && !remember->isChecked());
        remember->setChecked(true);
        shoot(f->window(), "overwrite");
        // Skip leaves the answer empty, while remember reports the box's checked state.
        find<QPushButton>(f->window(), "fileOverwriteSkip")->click();
        QTRY_VERIFY(out->done);
        QVERIFY(!out->value.answer.has_value());
        QVERIFY(out->value.remember);

        // Without the identical tip; Escape is Cancel; closed from outside is Skip.
        out = watch(dialogs.confirmOverwrite(f->ffi(), "Overwrite", "/a", false));
        QVERIFY(!find<QLabel>(f->window(), "fileOverwriteIdentical"));
        // Escape answers false, unlike dismissAll below, which leaves the answer empty just as
        // Skip does.
        QTest::keyClick(find<CustomAlertDialog>(f->window(), "fileOverwriteDialog"), Qt::Key_Escape);
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value.answer, std::optional<bool>(false));
        out = watch(dialogs.confirmOverwrite(f->ffi(), "Overwrite", "/a", false));
        dialogs.dismissAll(f->ffi());
        QTRY_VERIFY(out->done);
        QVERIFY(!out->value.answer.has_value());
    }

    void removalQuestion() {
        auto out = watch(dialogs.confirmRemove(f->ffi(), "Not an empty directory (2/3)",
                                               "Are you sure you want to delete the file of this directory?\n\n\n/d/b.txt", true, true));
        auto* dialog = find<CustomAlertDialog>(f->window(), "fileRemoveDialog");
        QVERIFY(dialog);
        QVERIFY(texts(dialog).contains("This is irreversible!"));
        auto* remember = find<QCheckBox>(f->window(), "fileDialogRemember");
        QVERIFY(remember && remember->isChecked());  // kept from the previous question
        shoot(f->window(), "remove");
        remember->setChecked(false);
        // Return confirms here: the answer is true, and remember is false because the box was just
        // cleared.
        QTest::keyClick(dialog, Qt::Key_Return);
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value.answer, std::optional<bool>(true));
        QVERIFY(!out->value.remember);

        out = watch(dialogs.confirmRemove(f->ffi(), "Are you sure you want to delete this file?", "/x", false, false));
        // With both flags false no remember box is shown.
        QVERIFY(!find<QCheckBox>(f->window(), "fileDialogRemember"));
        // A short path leaves the dialog wide enough for its heading on one line.
        auto* heading = find<QLabel>(f->window(), "fileDialogTitle");
        QVERIFY(heading);
        QTRY_VERIFY(heading->width() > 0);
        // A height below two line spacings means the heading did not wrap.
        QVERIFY2(heading->height() < 2 * heading->fontMetrics().lineSpacing(),
                 qPrintable(QString("%1x%2").arg(heading->width()).arg(heading->height())));
        shoot(f->window(), "remove-file");
        find<QPushButton>(f->window(), "fileRemoveCancel")->click();
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value.answer, std::optional<bool>(false));
    }

    // A failure the model reports: its title and text (plain), closed with OK or Escape.
    void errorBox() {
        // The text holds markup-like characters, which the label must show literally as plain
        // text.
        dialogs.showError(f->ffi(), "Failed to cancel the transfer", "/d/<b>a</b>.bin\n\nIO: the job is gone");
        CustomAlertDialog* dialog = nullptr;
        // The error box may appear after the call returns, so it is polled; the assignment inside
        // the condition keeps the pointer found.
        QTRY_VERIFY((dialog = find<CustomAlertDialog>(f->window(), "fileErrorDialog")) != nullptr);
        QVERIFY(texts(dialog).contains("Failed to cancel the transfer"));
        auto* text = find<QLabel>(f->window(), "fileErrorText");
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QCOMPARE(text->text(), QString("/d/<b>a</b>.bin\n\nIO: the job is gone"));
        shoot(f->window(), "error");
        find<QPushButton>(f->window(), "fileErrorOk")->click();
        // Because find flushes deferred deletes, this poll sees the closed dialog gone.
        QTRY_VERIFY(!find<CustomAlertDialog>(f->window(), "fileErrorDialog"));
    }

    void renameDialogKeepsErrorsInside() {
        // The validator returns an error text for taken.txt and an empty string, meaning accepted,
        // for any other name.
        auto check = [](const QString& t) { return t == "taken.txt" ? QString("Already exists") : QString(); };
        auto out = watch(dialogs.rename(f->ffi(), "a.txt", check));
        auto* field = find<DialogTextField>(f->window(), "fileRenameField");
        QVERIFY(field);
        QCOMPARE(field->text(), QString("a.txt"));
        field->lineEdit()->setText("taken.txt");
        find<QPushButton>(f->window(), "fileRenameOk")->click();
        // One event pass lets the OK click run the check before the error is read.
        QCoreApplication::processEvents();
        QCOMPARE(field->errorText(), std::optional<QString>("Already exists"));
        shoot(f->window(), "rename");
        field->lineEdit()->setText("free.txt");
        // Editing the text clears the error at once, without another OK.
        QVERIFY(!field->errorText());
        find<QPushButton>(f->window(), "fileRenameOk")->click();
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, std::optional<QString>("free.txt"));
    }
};

QTEST_MAIN(TestFileDialogs)
#include "test_file_dialogs.moc"
