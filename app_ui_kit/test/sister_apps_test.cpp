// The promotion texts as the product has them, their lookups with the
// English fallback and deprecated language codes, and the logo pile size.
#include <gtest/gtest.h>

#include "app_ui_kit/sister_apps.h"

using namespace kit;

// Pins the exact title for 18 language codes, then the rules around the table: English for a
// language without a row, region suffixes dropped, a deprecated code mapped to its current one.
// Two entry points are exercised: ourAppsTitleFor gets a bare language code, while ourAppsTitle is
// also given locale names such as "he_IL" and has to reduce them before the lookup.
TEST(SisterApps, TitlesVerbatim) {
  // The expected texts are repeated here instead of being read from the product, so a changed
  // title fails until both places agree. UTF-16 literals hold every script in the form QString
  // uses. The Persian row spells its zero-width non-joiner as an escape because the character is
  // invisible in an editor and easily lost when the text is retyped.
  const std::pair<const char*, const char16_t*> titles[] = {
      {"en", u"Our apps"},
      {"ru", u"Наши приложения"},
      {"uk", u"Наші застосунки"},
      {"be", u"Нашы праграмы"},
      {"kk", u"Біздің қолданбалар"},
      {"hy", u"Մեր հավելվածները"},
      {"ka", u"ჩვენი აპლიკაციები"},
      {"el", u"Οι εφαρμογές μας"},
      {"he", u"היישומים שלנו"},
      {"ar", u"تطبيقاتنا"},
      {"fa", u"برنامه\u200Cهای ما"},
      {"th", u"แอปของเรา"},
      {"ko", u"우리의 앱"},
      {"tr", u"Uygulamalarımız"},
      {"es", u"Nuestras aplicaciones"},
      {"pt", u"Nossos aplicativos"},
      {"fr", u"Nos applications"},
      {"bn", u"আমাদের অ্যাপ"},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every wrong
  // language, and the streamed code says which row failed. fromUtf16 without a length reads up to
  // the terminating zero. The comparison is by code unit: a text that looks the same but uses
  // other spaces, quotes or composed characters does not match.
  for (const auto& [code, text] : titles) EXPECT_EQ(ourAppsTitleFor(code), QString::fromUtf16(text)) << code;
  // German has no row above, so it stands for any language without a translation: the result is
  // the English title, not an empty string. Adding a German title means choosing another code here
  // and in the other "de" checks.
  EXPECT_EQ(ourAppsTitleFor("de"), "Our apps");
  // Two steps in one call: "de_DE" is reduced to "de", which has no title, and the English one
  // comes back. The fallback must therefore also work for a full locale name.
  EXPECT_EQ(ourAppsTitle("de_DE"), "Our apps");
  // The table has a row for "he" but none for "iw", so without the mapping this call would end in
  // the English fallback.
  EXPECT_EQ(ourAppsTitle("iw"), QString::fromUtf16(u"היישומים שלנו"));  // deprecated code of Hebrew
  // With an underscore region the language part alone decides: "he_IL" gives the same title as the
  // "he" row.
  EXPECT_EQ(ourAppsTitle("he_IL"), QString::fromUtf16(u"היישומים שלנו"));
  // The hyphen form must be split as well as the underscore form. If only "_" were recognised,
  // "pt-BR" would match no row and give "Our apps".
  EXPECT_EQ(ourAppsTitle("pt-BR"), "Nossos aplicativos");
  // The loop compares the whole Persian title, but it would still pass if the joiner were dropped
  // from both the product text and the expected row. This check fails in that case too.
  EXPECT_TRUE(ourAppsTitleFor("fa").contains(QChar(0x200C)));  // the zero-width non-joiner stays
}

// Covers the full grid of four apps by 18 languages, 72 rows, so a text filed under the wrong app
// or language shows up as a mismatch. promoSubtitleFor is called on the class itself, so no widget
// has to be built to check the texts.
TEST(SisterApps, SubtitlesVerbatim) {
  // A plain aggregate filled by position, so the field order must stay app, code, text to match
  // the rows.
  struct Row {
    SisterApp app;
    const char* code;
    const char16_t* text;
  } rows[] = {
      {SisterApp::tavrel, "en", u"Typed «Ghbdtn» instead of «Привет»? It notices and retypes it for you. Everything runs locally."},
      {SisterApp::tavrel, "ru", u"Набрали «Ghbdtn» вместо «Привет»? Сам заметит и перепечатает. Всё работает локально."},
      {SisterApp::tavrel, "uk", u"Набрали «Ghbdsn» замість «Привіт»? Сам помітить і передрукує. Усе працює локально."},
      {SisterApp::tavrel, "be", u"Набралі «Ghsdbnfyyt» замест «Прывітанне»? Сам заўважыць і перадрукуе. Усё працуе лакальна."},
      {SisterApp::tavrel, "kk", u"«Сәлем» орнына «C2ktv» теріп қойдыңыз ба? Өзі байқап, қайта басып береді. Бәрі жергілікті жұмыс істейді."},
      {SisterApp::tavrel, "hy", u"Մուտքագրե՞լ եք «Barew»՝ «Բարեւ»-ի փոխարեն։ Ինքը կնկատի և կվերատպի։ Ամեն ինչ աշխատում է տեղում։"},
      {SisterApp::tavrel, "ka", u"აკრიფეთ «Gamarjoba» «გამარჯობა»-ს ნაცვლად? თავად შეამჩნევს და გადაბეჭდავს. ყველაფერი ლოკალურად მუშაობს."},
      {SisterApp::tavrel, "el", u"Γράψατε «Kalhm;era» αντί για «Καλημέρα»; Το εντοπίζει και το ξαναγράφει μόνο του. Όλα λειτουργούν τοπικά."},
      {SisterApp::tavrel, "he", u"הקלדתם «akuo» במקום «שלום»? הוא ישים לב ויקליד מחדש בעצמו. הכול פועל מקומית."},
      {SisterApp::tavrel, "ar", u"كتبت «lnpfh» بدلاً من «مرحبا»؟ يلاحظ ذلك ويعيد كتابته بنفسه. كل شيء يعمل محلياً."},
      {SisterApp::tavrel, "fa", u"به\u200Cجای «سلام» نوشتید «sghl»؟ خودش متوجه می\u200Cشود و دوباره تایپ می\u200Cکند. همه\u200Cچیز محلی کار می\u200Cکند."},
      {SisterApp::tavrel, "th", u"พิมพ์ «l;ylfu» แทนที่จะเป็น «สวัสดี» ใช่ไหม? มันจะสังเกตเห็นและพิมพ์ใหม่ให้เอง ทุกอย่างทำงานในเครื่อง"},
      {SisterApp::tavrel, "ko", u"«안녕» 대신 «dkssud»라고 입력했나요? 알아서 감지하고 다시 입력해 줍니다. 모든 것이 로컬에서 동작합니다."},
      {SisterApp::tavrel, "tr", u"«Merhaba» yerine «Ghbdtn» mi yazdınız? Kendisi fark eder ve yeniden yazar. Her şey yerel olarak çalışır."},
      {SisterApp::tavrel, "es", u"¿Escribiste «Ghbdtn» en lugar de «Привет»? Lo detecta y lo vuelve a escribir por ti. Todo funciona localmente."},
      {SisterApp::tavrel, "pt", u"Digitou «Ghbdtn» em vez de «Привет»? Ele percebe e redigita para você. Tudo funciona localmente."},
      {SisterApp::tavrel, "fr", u"Vous avez tapé «Ghbdtn» au lieu de «Привет» ? Il le remarque et le retape pour vous. Tout fonctionne en local."},
      {SisterApp::tavrel, "bn", u"«Привет»-এর বদলে «Ghbdtn» টাইপ করেছেন? নিজেই ধরে ফেলে আবার টাইপ করে দেয়। সবকিছু স্থানীয়ভাবে কাজ করে।"},
      {SisterApp::pelorin, "en", u"A messenger that doesn't know you: no phone number, no ads, no tracking."},
      {SisterApp::pelorin, "ru", u"Мессенджер, который вас не знает: без номера телефона, без рекламы, без слежки."},
      {SisterApp::pelorin, "uk", u"Месенджер, який вас не знає: без номера телефону, без реклами, без стеження."},
      {SisterApp::pelorin, "be", u"Месенджар, які вас не ведае: без нумара тэлефона, без рэкламы, без сачэння."},
      {SisterApp::pelorin, "kk", u"Сізді танымайтын мессенджер: телефон нөмірі, жарнама және бақылау жоқ."},
      {SisterApp::pelorin, "hy", u"Մեսենջեր, որը ձեզ չի ճանաչում. ոչ հեռախոսահամար, ոչ գովազդ, ոչ հետևում։"},
      {SisterApp::pelorin, "ka", u"მესენჯერი, რომელიც არ გიცნობთ: არც ტელეფონის ნომერი, არც რეკლამა, არც თვალთვალი."},
      {SisterApp::pelorin, "el", u"Ένας messenger που δεν σας ξέρει: χωρίς αριθμό τηλεφώνου, χωρίς διαφημίσεις, χωρίς παρακολούθηση."},
      {SisterApp::pelorin, "he", u"מסנג׳ר שלא מכיר אתכם: בלי מספר טלפון, בלי פרסומות, בלי מעקב."},
      {SisterApp::pelorin, "ar", u"تطبيق مراسلة لا يعرفك: بلا رقم هاتف، بلا إعلانات، بلا تتبع."},
      {SisterApp::pelorin, "fa", u"پیام\u200Cرسانی که شما را نمی\u200Cشناسد: بدون شماره تلفن، بدون تبلیغ، بدون ردیابی."},
      {SisterApp::pelorin, "th", u"แมสเซนเจอร์ที่ไม่รู้จักคุณ: ไม่ต้องใช้เบอร์โทร ไม่มีโฆษณา ไม่มีการติดตาม"},
      {SisterApp::pelorin, "ko", u"당신을 모르는 메신저: 전화번호 없음, 광고 없음, 추적 없음."},
      {SisterApp::pelorin, "tr", u"Sizi tanımayan bir mesajlaşma uygulaması: telefon numarası yok, reklam yok, takip yok."},
      {SisterApp::pelorin, "es", u"Un mensajero que no te conoce: sin número de teléfono, sin anuncios, sin rastreo."},
      {SisterApp::pelorin, "pt", u"Um mensageiro que não conhece você: sem número de telefone, sem anúncios, sem rastreamento."},
      {SisterApp::pelorin, "fr", u"Une messagerie qui ne vous connaît pas : sans numéro de téléphone, sans publicité, sans pistage."},
      {SisterApp::pelorin, "bn", u"এমন মেসেঞ্জার যা আপনাকে চেনে না: ফোন নম্বর নেই, বিজ্ঞাপন নেই, ট্র্যাকিং নেই।"},
      {SisterApp::hushvaneApp, "en", u"Secret storage and encryption, entirely on your device"},
      {SisterApp::hushvaneApp, "ru", u"Хранилище секретов и шифрование, целиком на вашем устройстве"},
      {SisterApp::hushvaneApp, "uk", u"Сховище секретів і шифрування, цілком на вашому пристрої"},
      {SisterApp::hushvaneApp, "be", u"Сховішча сакрэтаў і шыфраванне, цалкам на вашай прыладзе"},
      {SisterApp::hushvaneApp, "kk", u"Құпияларды сақтау және шифрлау, толығымен сіздің құрылғыңызда"},
      {SisterApp::hushvaneApp, "hy", u"Գաղտնիքների պահպանում և գաղտնագրում՝ ամբողջովին ձեր սարքում"},
      {SisterApp::hushvaneApp, "ka", u"საიდუმლოებების შენახვა და დაშიფვრა, მთლიანად თქვენს მოწყობილობაზე"},
      {SisterApp::hushvaneApp, "el", u"Αποθήκευση μυστικών και κρυπτογράφηση, εξ ολοκλήρου στη συσκευή σας"},
      {SisterApp::hushvaneApp, "he", u"אחסון סודות והצפנה, כולו במכשיר שלכם"},
      {SisterApp::hushvaneApp, "ar", u"تخزين الأسرار وتشفيرها، بالكامل على جهازك"},
      {SisterApp::hushvaneApp, "fa", u"ذخیره\u200Cسازی رازها و رمزگذاری، به\u200Cطور کامل روی دستگاه شما"},
      {SisterApp::hushvaneApp, "th", u"ที่เก็บความลับและการเข้ารหัส ทั้งหมดอยู่บนอุปกรณ์ของคุณ"},
      {SisterApp::hushvaneApp, "ko", u"비밀 보관과 암호화, 모두 내 기기 안에서"},
      {SisterApp::hushvaneApp, "tr", u"Sır saklama ve şifreleme, tamamen cihazınızda"},
      {SisterApp::hushvaneApp, "es", u"Almacén de secretos y cifrado, íntegramente en tu dispositivo"},
      {SisterApp::hushvaneApp, "pt", u"Armazenamento de segredos e criptografia, inteiramente no seu dispositivo"},
      {SisterApp::hushvaneApp, "fr", u"Stockage de secrets et chiffrement, entièrement sur votre appareil"},
      {SisterApp::hushvaneApp, "bn", u"গোপন তথ্য সংরক্ষণ ও এনক্রিপশন, পুরোপুরি আপনার ডিভাইসে"},
      {SisterApp::crobbet, "en", u"Snip, mark, send. The easiest way to dress up a screenshot and share it"},
      {SisterApp::crobbet, "ru", u"Выделить, пометить, отправить. Самый простой способ оформить снимок экрана и поделиться им"},
      {SisterApp::crobbet, "uk", u"Виділити, позначити, надіслати. Найпростіший спосіб оформити знімок екрана й поділитися ним"},
      {SisterApp::crobbet, "be", u"Вылучыць, пазначыць, адправіць. Самы просты спосаб аформіць знімак экрана і падзяліцца ім"},
      {SisterApp::crobbet, "kk", u"Белгілеу, таңбалау, жіберу. Экран суретін безендіріп, бөлісудің ең оңай жолы"},
      {SisterApp::crobbet, "hy", u"Ընտրել, նշել, ուղարկել։ Էկրանի նկարը ձևավորելու և կիսվելու ամենապարզ ձևը"},
      {SisterApp::crobbet, "ka", u"მონიშვნა, აღნიშვნა, გაგზავნა. ეკრანის სურათის გაფორმებისა და გაზიარების უმარტივესი გზა"},
      {SisterApp::crobbet, "el", u"Κόψτε, σημειώστε, στείλτε. Ο πιο απλός τρόπος να επιμεληθείτε ένα στιγμιότυπο οθόνης και να το μοιραστείτε"},
      {SisterApp::crobbet, "he", u"לגזור, לסמן, לשלוח. הדרך הפשוטה ביותר לעצב צילום מסך ולשתף אותו"},
      {SisterApp::crobbet, "ar", u"تحديد، تعليم، إرسال. أسهل طريقة لتجهيز لقطة الشاشة ومشاركتها"},
      {SisterApp::crobbet, "fa", u"برش زدن، نشانه گذاشتن، فرستادن. ساده\u200Cترین راه برای آراستن اسکرین\u200Cشات و به\u200Cاشتراک\u200Cگذاری آن"},
      {SisterApp::crobbet, "th", u"จับภาพ ทำเครื่องหมาย ส่ง วิธีที่ง่ายที่สุดในการแต่งภาพหน้าจอแล้วแชร์"},
      {SisterApp::crobbet, "ko", u"캡처하기, 표시하기, 보내기. 스크린샷을 꾸며 공유하는 가장 쉬운 방법"},
      {SisterApp::crobbet, "tr", u"Kesmek, işaretlemek, göndermek. Bir ekran görüntüsünü düzenleyip paylaşmanın en kolay yolu"},
      {SisterApp::crobbet, "es", u"Recortar, marcar, enviar. La forma más sencilla de arreglar una captura de pantalla y compartirla"},
      {SisterApp::crobbet, "pt", u"Recortar, marcar, enviar. A maneira mais simples de caprichar em uma captura de tela e compartilhá-la"},
      {SisterApp::crobbet, "fr", u"Capturer, annoter, envoyer. Le moyen le plus simple d'habiller une capture d'écran et de la partager"},
      {SisterApp::crobbet, "bn", u"কাটা, চিহ্নিত করা, পাঠানো। স্ক্রিনশট সাজিয়ে শেয়ার করার সবচেয়ে সহজ উপায়"},
  };
  // As with the titles, a mismatch doesn't stop the loop. The streamed code occurs once per app,
  // so the app of a failing row is recognised from the two printed strings.
  for (const Row& r : rows) EXPECT_EQ(SisterAppPromo::promoSubtitleFor(r.app, r.code), QString::fromUtf16(r.text)) << r.code;
  // The fallback changes the language but keeps the app: the result must be the English text of
  // the app asked for. It repeats that app's "en" row, so a new wording has to be entered in both
  // places.
  EXPECT_EQ(SisterAppPromo::promoSubtitleFor(SisterApp::crobbet, "de"),
            "Snip, mark, send. The easiest way to dress up a screenshot and share it");
}

// Three counts pin the size: several logos, a single one and none. The sizes are plain values, so
// nothing is shown or laid out for this test.
TEST(SisterApps, LogoPileSize) {
  // Logos after the first add less than their own width because they overlap: 74 - 32 = 42 for two
  // more, or 21 each if the step is even. The height stays that of one logo.
  EXPECT_EQ(appLogoPileSize(3), QSize(74, 32));
  // A single logo has nothing to overlap, so the pile is just the 32 by 32 square.
  EXPECT_EQ(appLogoPileSize(1), QSize(32, 32));
  // Zero needs its own case. Continuing the even step downwards would give 32 - 21 = 11 wide and
  // still 32 high, whereas an empty pile must take no room in either direction.
  EXPECT_EQ(appLogoPileSize(0), QSize(0, 0));
}
