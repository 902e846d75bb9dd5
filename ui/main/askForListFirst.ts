// Imported first by the main page: the notes are asked for before the rest of the page's
// script runs (about 30 ms of it), so that their first part is in when the page renders.
import { askForListEarly } from "./earlyList";

askForListEarly();
