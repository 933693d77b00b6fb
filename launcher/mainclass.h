#pragma once

#include "runtimeparameters.h"
#include "vmcreation.h"

#include <jni.h>

// Calls the main class's main method with the program arguments; 0 when it returned without
// a pending exception, -1 after a reported failure. The VM stays up: the driver destroys it.
// The main method is the one that the runtime's own java launcher would run, a JavaFX
// application without one is launched as that launcher launches it.
int callMainMethod(JNIEnv *env, const RuntimeParameters &parameters, const JvmLaunch &launch);

// Which main methods a runtime runs, as its own java launcher chooses them.
enum class MainMethodRules {
    PublicStatic,                // before Java 21
    PublicStaticWithoutPreview,  // Java 21 to 24 without --enable-preview
    StaticFirst,                 // Java 21 with --enable-preview: static ones before instance ones
    ArgumentsFirst,              // Java 25, or 22 to 24 with --enable-preview: main(String[]) first
};

// 0 for a feature version that is not known: the rules of before Java 21.
MainMethodRules mainMethodRules(int featureVersion, bool previewEnabled);

// A method named main of one signature (with a String[] or without arguments), as the JVM
// resolves a call to it in the main class: declared there or inherited, static or not. Its
// modifiers read as public when the VM cannot tell them.
struct MainCandidate
{
    bool found = false;
    bool isStatic = false;
    bool isPublic = false;
    bool isPrivate = false;
};

enum class MainRefusal { None, NotFound, NotStatic, NotPublic, Private };

struct MainMethodChoice
{
    MainRefusal refusal = MainRefusal::NotFound;
    bool takesArguments = true;   // which of the two candidates runs, without refusal
    bool isStatic = true;
};

MainMethodChoice chooseMainMethod(MainMethodRules rules, const MainCandidate &withArguments,
                                  const MainCandidate &withoutArguments);
