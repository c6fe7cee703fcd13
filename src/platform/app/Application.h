// SPDX-License-Identifier: MIT
#pragma once

#include "platform/widgets/Forms.h"
#include "platform/input/HeldInput.h"
#include "platform/input/Keys.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QApplication;

/** The application object: title, forms, the message loop and the error box. */
class TApplication
{
public:
    TApplication();
    ~TApplication();

    QString Title() const { return m_title; }
    void setTitle(const QString &title);

    /** Builds a form, stores it in ref and runs its OnCreate; the first one is the main form. */
    template <typename T>
    void CreateForm(T *&ref)
    {
        auto *form = new T;
        ref = form;
        m_forms.push_back(std::unique_ptr<TForm>(form));
        // The global must not outlive its form: the destructor clears it as the form goes.
        m_clearRefs.push_back([&ref] { ref = nullptr; });
        if (!m_mainForm) {
            m_mainForm = form;
            mainFormCreated();
        }
        form->doCreate();
    }

    /** Shows the main form, then dispatches messages until it has closed. */
    int Run();
    /** Dispatches every waiting message, then returns. */
    void ProcessMessages();
    /** The full path of the executable. */
    QString ExeName() const;
    void setExeName(const QString &path) { m_exeName = path; }

    void ShowException(const std::exception &error);
    /** The error box's text: the message with "." added when its last character sorts after ".". */
    static QString errorText(const QString &message);
    static QString messageOf(const std::exception &error);

    /**
     * The system asks the program to end (SIGTERM, SIGHUP, SIGINT, or the session manager at
     * log-out): runs the main form's close query as a close request would, then quits. A failed
     * query is reported on stderr; the system cannot be refused.
     */
    void EndSession();

    /** Replaces ending the process at once when the session ends during a chain, for tests. */
    std::function<void(int status)> endProcessHook;
    /** Replaces the error box, for tests. */
    std::function<void(const QString &title, const QString &text)> errorBoxHook;

private:
    /** Runs the main form's close query, which saves the record; false when it raised. */
    bool saveAtClose();
    void watchTerminationSignals();
    void mainFormCreated();
    void endInput();

    QString m_title;
    QString m_exeName;
    HeldKeyFilter m_heldKeys;
#ifdef Q_OS_WASM
    std::unique_ptr<DirectInputHolder> m_directInput;
    std::unique_ptr<QObject> m_keyPlaces;
#endif
    TForm *m_mainForm = nullptr;
    std::vector<std::unique_ptr<TForm>> m_forms;
    std::vector<std::function<void()>> m_clearRefs;
};

extern TApplication *Application;

/** The directory part of a path, up to and including its last separator. */
QString ExtractFilePath(const QString &path);
