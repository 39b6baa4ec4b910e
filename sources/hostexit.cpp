/*
 * Lets a host shut down the shared task manager's threads.
 */
#include "hostexit.h"

#include "taskmanager/taskmanager.h"

void StopWorkerThreads() { TaskManager::GetInstance().Stop(); }
