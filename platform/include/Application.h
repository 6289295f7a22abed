// BApplication: the looper of a program that other programs of this user
// can reach by its signature, with BMessenger(signature, -1, &status), for
// as long as it lives.
#pragma once

#include <Looper.h>
#include <SupportDefs.h>

#include <condition_variable>
#include <mutex>
#include <string>

class BApplication : public BLooper {
public:
    // Registers the looper under the signature (a MIME type such as
    // "application/x-vnd.demo-viewer", compared without regard to case).
    // The application works unregistered when that fails: see InitCheck.
    explicit BApplication(const char* signature);
    BApplication(const char* signature, status_t* error);
    // Delete the application (after Run returns) rather than Quit it as a
    // looper; the registration ends here.
    ~BApplication() override;

    // B_OK once registered; B_BAD_VALUE for an unusable signature,
    // B_ALREADY_RUNNING when another running application holds it, or the
    // error of the looper's port or of the runtime folder.
    status_t InitCheck() const { return fInitStatus; }
    const char* Signature() const { return fSignature.c_str(); }

    // Called by the thread that created the application: starts the message
    // loop and blocks that thread until Quit is called; messages are handled
    // on the looper's own thread meanwhile.
    // Answers the loop thread's id, or the error of starting it.
    thread_id Run() override;
    // Ends Run, from any thread (a handler included). The application is
    // not deleted: its creator does that once Run has returned.
    void Quit() override;
    // Asked on B_QUIT_REQUESTED: true (the default) quits.
    virtual bool QuitRequested();

    // Answers B_QUIT_REQUESTED through QuitRequested; passes on the rest.
    void DispatchMessage(BMessage* message, BHandler* handler) override;

private:
    void Register();

    std::string fSignature;
    status_t fInitStatus;
    std::mutex fQuitLock;
    std::condition_variable fQuitCondition;
    bool fQuitting = false;
};

// The application of this process, or NULL.
extern BApplication* be_app;
